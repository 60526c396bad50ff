// A filter: shades the corners of the picture. vignette.json gives it its parameters.

uniform sampler2D inputImageTexture;  // All that lies below the filter.
uniform float strength;
uniform vec3 shade;

varying vec2 textureCoordinate;

void main() {
  vec4 colour = texture2D(inputImageTexture, textureCoordinate);
  float cornerness = smoothstep(0.35, 0.8, distance(textureCoordinate, vec2(0.5)));
  gl_FragColor = vec4(colour.rgb * mix(vec3(1.0), shade, strength * cornerness), colour.a);
}
