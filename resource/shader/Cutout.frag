// The chroma key. Colours are compared by a distance that is about 1 between a full colour and grey
// and about 2 between opposite colours. FEATHER is defined when edgeSize is above 0.

varying vec2 textureCoordinate;

uniform sampler2D qt_Texture0;
uniform vec3 keyRGB1;
uniform vec3 keyRGB2;
uniform float alphaLower;  // Nearer colours vanish.
uniform float alphaUpper;  // Colours further away stay.
uniform float edgeSize;    // 0 to 1: how far the edge of what stays is softened inward.
uniform vec2 textureSize;

const vec3 kLuma = vec3(0.299, 0.587, 0.114);
const float kNoise = 0.04;  // What compression does to a flat colour.
const float kMaxEdgePixels = 6.0;

// Brightness counts half, so that shadows on a screen go with it.
float Distance(vec3 a, vec3 b) {
  vec3 difference = a - b;
  float luma = dot(difference, kLuma);
  return length(vec3(luma, (difference.b - luma) / 0.886, (difference.r - luma) / 0.701));
}

float Matte(vec4 colour) {
  vec3 rgb = colour.rgb / max(colour.a, 0.001);
  float nearest = min(Distance(rgb, keyRGB1), Distance(rgb, keyRGB2));
  float lower = max(alphaLower, kNoise);
  return smoothstep(lower, max(alphaUpper, lower + kNoise), nearest);
}

float MatteAround() {
  vec2 reach = min(edgeSize, 1.0) * kMaxEdgePixels / textureSize;
  float sum = 0.0;
  for (int i = 0; i < 8; ++i) {
    // A spiral, so that every tap is at another distance from a straight edge.
    float angle = 2.39996 * float(i);
    vec2 offset = sqrt((float(i) + 1.0) / 8.0) * vec2(cos(angle), sin(angle));
    sum += Matte(texture2D(qt_Texture0, textureCoordinate + offset * reach));
  }
  return sum / 8.0;
}

void main() {
  vec4 colour = texture2D(qt_Texture0, textureCoordinate);
  float matte = Matte(colour);
  // What is half keyed still carries the screen's colour, which grey hides.
  colour.rgb = mix(vec3(dot(colour.rgb, kLuma)), colour.rgb, matte);
#ifdef FEATHER
  matte *= smoothstep(0.3, 1.0, MatteAround());
#endif
  gl_FragColor = colour * matte;
}
