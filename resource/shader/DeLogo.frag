// Fills a rectangle from the pixels around it. Only the rectangle is drawn.

varying vec2 textureCoordinate;

uniform sampler2D inputImageTexture;
uniform vec2 resolution;
uniform vec2 WatermarkXY1;  // Two opposite corners.
uniform vec2 WatermarkXY2;

vec4 sum = vec4(0.0);
float total = 0.0;

// Adds the border at `at`, which runs along `side`. The further away it is, the less it counts and
// the more of it is averaged, so that its details do not run through the rectangle as streaks.
void AddBorder(vec2 at, vec2 side) {
  float away = length((at - textureCoordinate) * resolution);
  vec2 stride = 0.15 * away * side / resolution;
  vec4 colour = vec4(0.0);
  for (int i = -3; i <= 3; ++i) colour += texture2D(inputImageTexture, at + float(i) * stride);
  // A border outside the picture has nothing to give.
  bool exists = at == clamp(at, 0.0, 1.0);
  float weight = (exists ? 1.0 : 1e-6) / max(away, 0.5);
  sum += weight * colour / 7.0;
  total += weight;
}

void main() {
  vec2 margin = 1.5 / resolution;
  vec2 low = min(WatermarkXY1, WatermarkXY2) - margin;
  vec2 high = max(WatermarkXY1, WatermarkXY2) + margin;
  AddBorder(vec2(low.x, textureCoordinate.y), vec2(0.0, 1.0));
  AddBorder(vec2(high.x, textureCoordinate.y), vec2(0.0, 1.0));
  AddBorder(vec2(textureCoordinate.x, low.y), vec2(1.0, 0.0));
  AddBorder(vec2(textureCoordinate.x, high.y), vec2(1.0, 0.0));
  gl_FragColor = sum / total;
}
