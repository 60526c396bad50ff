// Fills a rectangle with square blocks of their mean colour. Only the rectangle is drawn.

varying vec2 textureCoordinate;

uniform sampler2D inputImageTexture;
uniform vec2 inputpixelSize;
uniform vec2 pointLT;
uniform vec2 pointRB;
uniform float mosaicBlockSize;  // In pixels.

void main() {
  // Blocks are counted from the top left; those at the right and bottom may be cut short.
  vec2 block = mosaicBlockSize * inputpixelSize * vec2(1.0, -1.0);
  vec2 count = (pointRB - pointLT) / block;
  vec2 first = clamp(floor((textureCoordinate - pointLT) / block), vec2(0.0), ceil(count - 0.01) - 1.0);
  vec2 last = min(first + 1.0, count);

  vec4 sum = vec4(0.0);
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 3; ++x) {
      vec2 at = mix(first, last, (vec2(x, y) + 0.5) / 3.0);
      sum += texture2D(inputImageTexture, pointLT + at * block);
    }
  }
  gl_FragColor = sum / 9.0;
}
