// The base program, which draws every layer. Colours come and go with premultiplied alpha.
//
// Software OpenGL pays for branches that it does not take, so the renderer compiles one variant for
// each combination of these that it meets:
//   NV12         the picture is textureY and textureUV, not textureRGBA
//   TRANSLUCENT  the picture's alpha counts
//   MINIFY       the picture is drawn smaller: each pixel takes MINIFY x MINIFY taps
//   SHARPEN, GRADE, LOOKUP, VIGNETTE
//   useGray      1: textOverLay drives a wipe; 2: it is a mask
//   blendType    1: textureBlendRGBA is a mask; 2: it is screened on; 3: it is added
//   FADE         rgbAlpha is below 1
//   SOFT_EDGES   the quad is slanted, so its edges are smoothed
//   OVER_BLACK   the layer covers a target that holds only opaque black, and is laid over it here

varying vec2 textureCoordinate;
varying vec2 pictureCoordinate;
varying vec2 layerCoordinate;

uniform sampler2D textureY;
uniform sampler2D textureUV;
uniform sampler2D textureRGBA;
uniform sampler2D textureBlendRGBA;
uniform sampler2D texRGBALookup;
uniform sampler2D textOverLay;

uniform vec4 chromaWeights;  // Of V in red, of U and V in green, and of U in blue.
uniform float texelWidthOffset;
uniform float texelHeightOffset;
uniform float sharpness;     // 0 to 4; below 0 it softens.
uniform float bright;        // -1 to 1.
uniform float contrast;      // 0 to 4.
uniform float saturation;    // 0 to 2.
uniform float whiteBalance;  // -1 (cool) to 1 (warm).
uniform float dark;          // 0 or 1.
uniform float vignette;      // 0 to 1.
uniform float progress;      // 0 to 100.
uniform float rgbAlpha;

const vec3 kLuma = vec3(0.299, 0.587, 0.114);

vec4 Fetch(vec2 at) {
#if defined(NV12)
  // Limited range.
  float y = (texture2D(textureY, at).r - 16.0 / 255.0) * (255.0 / 219.0);
  vec2 uv = (texture2D(textureUV, at).ra - 128.0 / 255.0) * (255.0 / 224.0);
  vec3 rgb = y + vec3(chromaWeights.x * uv.y, dot(chromaWeights.yz, uv), chromaWeights.w * uv.x);
  return vec4(clamp(rgb, 0.0, 1.0), 1.0);
#elif defined(TRANSLUCENT)
  return texture2D(textureRGBA, at);
#else
  return vec4(texture2D(textureRGBA, at).rgb, 1.0);
#endif
}

#ifdef MINIFY
// One bilinear tap spans two texels at most, so a picture drawn smaller is averaged over the whole
// footprint of each pixel. Else its fine detail would alias.
vec4 Sample(vec2 at) {
  vec2 across = dFdx(at) / float(MINIFY);
  vec2 down = dFdy(at) / float(MINIFY);
  vec2 first = at - 0.5 * float(MINIFY - 1) * (across + down);
  vec4 sum = vec4(0.0);
  for (int i = 0; i < MINIFY; ++i) {
    for (int j = 0; j < MINIFY; ++j) sum += Fetch(first + float(i) * across + float(j) * down);
  }
  return sum / float(MINIFY * MINIFY);
}
#else
vec4 Sample(vec2 at) { return Fetch(at); }
#endif

vec4 Sharpen(vec4 colour) {
#ifdef MINIFY
  // The neighbours are those of the pixel, whose colour is the mean of several texels.
  vec2 dx = dFdx(pictureCoordinate);
  vec2 dy = dFdy(pictureCoordinate);
#else
  vec2 dx = vec2(texelWidthOffset, 0.0);
  vec2 dy = vec2(0.0, texelHeightOffset);
#endif
  vec4 around = 0.25 * (Sample(pictureCoordinate - dx) + Sample(pictureCoordinate + dx) +
                        Sample(pictureCoordinate - dy) + Sample(pictureCoordinate + dy));
  // Weighed by alpha, so that the rim of a translucent picture is no edge to bring out.
  vec3 detail = colour.rgb * around.a - around.rgb * colour.a;
  return vec4(clamp(colour.rgb + max(sharpness, -1.0) * detail, 0.0, colour.a), colour.a);
}

vec3 Grade(vec3 rgb) {
  rgb = (rgb + bright - 0.5) * contrast + 0.5;
  rgb = clamp(rgb, 0.0, 1.0);
  rgb = mix(vec3(dot(rgb, kLuma)), rgb, saturation);
  rgb *= 1.0 + clamp(whiteBalance, -1.0, 1.0) * vec3(0.2, 0.0, -0.25);
  return clamp(rgb, 0.0, 1.0) * mix(1.0, 105.0 / 255.0, dark);
}

// Blue picks one of 8 x 8 tiles, in reading order; red runs across a tile and green down it.
vec3 LookUpTile(float tile, vec2 red_green) {
  vec2 corner = vec2(mod(tile, 8.0), floor(tile / 8.0)) * 64.0;
  return texture2D(texRGBALookup, (corner + 0.5 + red_green * 63.0) / 512.0).rgb;
}

vec3 LookUp(vec3 rgb) {
  float blue = rgb.b * 63.0;
  float tile = min(floor(blue), 62.0);
  return mix(LookUpTile(tile, rgb.rg), LookUpTile(tile + 1.0, rgb.rg), blue - tile);
}

vec3 Vignette(vec3 rgb) {
  float towards_corner = length(layerCoordinate - 0.5) * sqrt(2.0);
  return rgb * clamp(1.0 - vignette * smoothstep(0.3, 1.05, towards_corner), 0.0, 1.0);
}

vec4 Recolour(vec4 colour) {
  vec3 rgb = min(colour.rgb / max(colour.a, 0.001), 1.0);
#ifdef GRADE
  rgb = Grade(rgb);
#endif
#ifdef LOOKUP
  rgb = LookUp(rgb);
#endif
#ifdef VIGNETTE
  rgb = Vignette(rgb);
#endif
  return vec4(rgb * colour.a, colour.a);
}

#ifdef useGray
float GrayAlpha() {
  float gray = dot(texture2D(textOverLay, layerCoordinate).rgb, kLuma);
#if useGray == 1
  // The dark parts come first. The edge begins below black and ends above white.
  const float kEdge = 0.1;
  return smoothstep(0.0, kEdge, progress / 100.0 * (1.0 + kEdge) - gray);
#else
  return gray;
#endif
}
#endif

#ifdef blendType
vec4 Combine(vec4 left) {
  vec4 right = texture2D(textureBlendRGBA, pictureCoordinate);
#if blendType == 1
  return left * dot(right.rgb, kLuma);
#elif blendType == 2
  return left + right - left * right;
#else
  return min(left + right, 1.0);
#endif
}
#endif

float EdgeAlpha() {
  vec2 dx = dFdx(textureCoordinate);
  vec2 dy = dFdy(textureCoordinate);
  vec2 pixels_inside = min(textureCoordinate, 1.0 - textureCoordinate) / sqrt(dx * dx + dy * dy);
  vec2 covered = clamp(pixels_inside, 0.0, 1.0);
  return covered.x * covered.y;
}

void main() {
  vec4 colour = Sample(pictureCoordinate);
#ifdef SHARPEN
  colour = Sharpen(colour);
#endif
#if defined(GRADE) || defined(LOOKUP) || defined(VIGNETTE)
  colour = Recolour(colour);
#endif
#ifdef blendType
  colour = Combine(colour);
#endif
#ifdef useGray
  colour *= GrayAlpha();
#endif
#ifdef FADE
  colour *= rgbAlpha;
#endif
#ifdef SOFT_EDGES
  colour *= EdgeAlpha();
#endif
#ifdef OVER_BLACK
  // As a blend over black would give it.
  colour = vec4(clamp(colour.rgb, 0.0, 1.0), 1.0);
#endif
  gl_FragColor = colour;
}
