// A transition: the later scene slides in from the right and pushes the earlier one into its shadow.

uniform sampler2D from;  // The earlier scene.
uniform sampler2D to;    // The later scene.
uniform float progress;  // From 0 to 1.

varying vec2 textureCoordinate;  // From (0, 0) at the bottom left to (1, 1) at the top right.

void main() {
  float moved = smoothstep(0.0, 1.0, progress);
  float edge = 1.0 - moved;
  float beyond_edge = textureCoordinate.x - edge;

  vec4 earlier = texture2D(from, textureCoordinate + vec2(0.3 * moved, 0.0));
  earlier.rgb *= 1.0 - moved * (0.4 + 0.6 * smoothstep(-0.1, 0.0, beyond_edge));
  vec4 later = texture2D(to, vec2(beyond_edge, textureCoordinate.y));
  gl_FragColor = beyond_edge < 0.0 ? earlier : later;
}
