// The vertex shader of the base program, and of every host shader that brings none of its own.

uniform mat4 matViewProjection;
attribute vec2 vertexPosition;
attribute vec2 inputTextureCoordinate;

// Both run from (0, 0) at the bottom left of the quad to (1, 1) at its top right.
varying vec2 textureCoordinate;
varying vec2 v_TexturePosition;

#ifdef BASE_PROGRAM
uniform mat4 matTexture;  // Crops, turns and flips the picture.
uniform mat4 matLayer;
varying vec2 pictureCoordinate;
varying vec2 layerCoordinate;  // In fractions of the layer, from its top left.
#endif

void main() {
  gl_Position = matViewProjection * vec4(vertexPosition, 0.0, 1.0);
  textureCoordinate = inputTextureCoordinate;
  v_TexturePosition = inputTextureCoordinate;
#ifdef BASE_PROGRAM
  pictureCoordinate = (matTexture * vec4(inputTextureCoordinate, 0.0, 1.0)).xy;
  layerCoordinate = (matLayer * vec4(inputTextureCoordinate, 0.0, 1.0)).xy;
#endif
}
