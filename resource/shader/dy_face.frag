// Slims a face and enlarges its eyes. Every length and direction is taken from the landmarks, so
// the face may lie at any angle. Each warp fades to nothing at the rim of a circle, without a seam.

varying vec2 textureCoordinate;

uniform sampler2D inputImageTexture;
uniform vec2 resolution;
uniform vec2 location0, location2;    // The cheeks.
uniform vec2 location1;               // The chin.
uniform vec2 location3;               // The tip of the nose.
uniform vec2 location4, location5;    // The eyes.
uniform vec2 location6, location7;    // The temples.
uniform vec2 location8, location9;    // The corners of the jaw.
uniform vec2 location10, location11;  // The jaw beside the chin.
uniform float thinface;               // Each from 0 to 1; below 0 they do the opposite.
uniform float bigeye;

float Span(vec2 a, vec2 b) { return max(length((a - b) * resolution), 0.001); }

float Falloff(vec2 at, vec2 centre, float radius) {
  float share = min(Span(at, centre) / radius, 1.0);
  float weight = 1.0 - share * share;
  return weight * weight;
}

// A pixel that takes its colour from further out moves the outline inward.
vec2 Slim(vec2 at) {
  float radius = 0.3 * Span(location6, location7);
  vec2 middle = mix(location3, location1, 0.25);
  vec2 shift = 0.7 * Falloff(at, location0, radius) * (location0 - middle) +
               0.7 * Falloff(at, location2, radius) * (location2 - middle) +
               Falloff(at, location8, radius) * (location8 - middle) +
               Falloff(at, location9, radius) * (location9 - middle) +
               0.5 * Falloff(at, location10, radius) * (location10 - middle) +
               0.5 * Falloff(at, location11, radius) * (location11 - middle);
  return at + 0.08 * clamp(thinface, -1.0, 1.0) * shift;
}

vec2 Enlarge(vec2 at, vec2 eye) {
  float radius = 0.48 * Span(location4, location5);
  return mix(at, eye, 0.3 * clamp(bigeye, -1.0, 1.0) * Falloff(at, eye, radius));
}

void main() {
  vec2 at = Enlarge(Enlarge(Slim(textureCoordinate), location4), location5);
  gl_FragColor = texture2D(inputImageTexture, at);
}
