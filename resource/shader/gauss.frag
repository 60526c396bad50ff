// One direction of a Gaussian blur. The renderer runs it with growing steps, across and down.

varying vec2 textureCoordinate;

uniform sampler2D inputImageTexture;
uniform vec2 u_resolution;
uniform vec2 u_direction;  // The step, in pixels of u_resolution.

vec4 Pair(vec2 offset) {
  return texture2D(inputImageTexture, textureCoordinate - offset) +
         texture2D(inputImageTexture, textureCoordinate + offset);
}

void main() {
  // The binomial weights 1 4 6 4 1.
  vec2 stride = 1.5 * u_direction / u_resolution;
  vec4 sum = 6.0 * texture2D(inputImageTexture, textureCoordinate);
  gl_FragColor = (sum + 4.0 * Pair(stride) + Pair(2.0 * stride)) / 16.0;
}
