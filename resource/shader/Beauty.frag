// Smooths, brightens and warms skin. SMOOTH is defined when skinBeauty is above 0.

varying vec2 textureCoordinate;

uniform sampler2D inputImageTexture;
uniform vec2 texutreSize;
uniform float skinBeauty;  // Each from 0 to 1.
uniform float skinWhite;
uniform float skinRed;

const vec3 kLuma = vec3(0.299, 0.587, 0.114);
const int kTaps = 16;

vec3 Straight(vec4 colour) { return min(colour.rgb / max(colour.a, 0.001), 1.0); }

// Skin of every shade lies in one small patch of the chroma plane.
float Skin(vec3 rgb) {
  float luma = dot(rgb, kLuma);
  vec2 chroma = vec2((rgb.b - luma) / 1.772, (rgb.r - luma) / 1.402);
  return 1.0 - smoothstep(0.09, 0.16, distance(chroma, vec2(-0.09, 0.11)));
}

// A bilateral filter on a spiral of taps: a neighbour counts only when its colour is near, so edges
// stay.
vec3 Smoothed(vec3 centre) {
  vec2 reach = max(min(texutreSize.x, texutreSize.y) / 110.0, 2.5) / texutreSize;
  float tolerance = mix(0.12, 0.3, skinBeauty);
  vec3 sum = centre;
  float total = 1.0;
  for (int i = 0; i < kTaps; ++i) {
    float angle = 2.39996 * float(i);
    vec2 offset = sqrt((float(i) + 0.5) / float(kTaps)) * vec2(cos(angle), sin(angle));
    vec3 rgb = Straight(texture2D(inputImageTexture, textureCoordinate + offset * reach));
    vec3 difference = (rgb - centre) / tolerance;
    float weight = max(1.0 - dot(difference, difference), 0.0);
    sum += weight * rgb;
    total += weight;
  }
  return sum / total;
}

void main() {
  vec4 colour = texture2D(inputImageTexture, textureCoordinate);
  vec3 rgb = Straight(colour);
  float skin = Skin(rgb);
#ifdef SMOOTH
  rgb = mix(rgb, Smoothed(rgb), skin * sqrt(skinBeauty));
#endif
  // Both lift the middle tones, and leave black and white where they are.
  rgb += 0.5 * skinWhite * mix(0.5, 1.0, skin) * rgb * (1.0 - rgb);
  rgb += skinRed * skin * vec3(0.3, -0.15, -0.05) * rgb * (1.0 - rgb);
  gl_FragColor = vec4(rgb * colour.a, colour.a);
}
