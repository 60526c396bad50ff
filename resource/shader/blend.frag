// Gives a layer the colours that its blend mode makes of it and of what lies below. The result is
// then laid over the picture like any other layer. BLEND_MODE is defined as the mode's number.

varying vec2 textureCoordinate;

uniform sampler2D texture1;  // What lies below.
uniform sampler2D texture2;  // The layer.

vec3 Straight(vec4 colour) { return min(colour.rgb / max(colour.a, 0.001), 1.0); }

vec3 Screen(vec3 below, vec3 layer) { return below + layer - below * layer; }

vec3 HardLight(vec3 below, vec3 layer) {
  return mix(2.0 * below * layer, Screen(below, 2.0 * layer - 1.0), step(0.5, layer));
}

vec3 SoftLight(vec3 below, vec3 layer) {
  vec3 lifted = mix(((16.0 * below - 12.0) * below + 4.0) * below, sqrt(below), step(0.25, below));
  return below + (2.0 * layer - 1.0) * mix(below * (1.0 - below), lifted - below, step(0.5, layer));
}

vec3 Blend(vec3 below, vec3 layer) {
#if BLEND_MODE == 1  // Darken.
  return min(below, layer);
#elif BLEND_MODE == 2  // Multiply.
  return below * layer;
#elif BLEND_MODE == 3  // Colour burn.
  return 1.0 - min((1.0 - below) / max(layer, 0.001), 1.0);
#elif BLEND_MODE == 4  // Lighten.
  return max(below, layer);
#elif BLEND_MODE == 5
  return Screen(below, layer);
#elif BLEND_MODE == 6  // Colour dodge.
  return min(below / max(1.0 - layer, 0.001), 1.0);
#elif BLEND_MODE == 7  // Overlay.
  return HardLight(layer, below);
#elif BLEND_MODE == 8
  return SoftLight(below, layer);
#elif BLEND_MODE == 9
  return HardLight(below, layer);
#else  // Difference.
  return abs(below - layer);
#endif
}

void main() {
  vec4 below = texture2D(texture1, textureCoordinate);
  vec4 layer = texture2D(texture2, textureCoordinate);
  vec3 rgb = Straight(layer);
  rgb = mix(rgb, Blend(Straight(below), rgb), below.a);
  gl_FragColor = vec4(rgb * layer.a, layer.a);
}
