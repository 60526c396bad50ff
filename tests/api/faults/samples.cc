/*
 * Makes small media files, mostly with ffmpeg, in the current working folder and returns their
 * names relative to it. A recipe is a piece of an ffmpeg command line: inputs come first, output
 * options after them, and Made turns the whole into bytes by way of a fixture file. Playlists,
 * manifests, shaders and the effect definition are plain text written directly. PlaceLists refers
 * to the plain video by name, so PlaceVideos has to run before it in the same folder.
 */
#include "api/faults/samples.h"

#include <filesystem>

#include "support/files.h"
#include "support/picture_files.h"

namespace tavrel::test {
namespace {

// The parameter names are those of uniforms in kFragmentText, and the values fit their types:
// three numbers for the vec3 "tint", two for "weights[2]", four rows of four for the mat4 "turn".
// Change a name or a size in both texts together.
constexpr const char* kDefinitionText = R"({
  "name": "key",
  "fragShader": "effect.frag",
  "vertShader": "effect.vert",
  "duration": 0.25,
  "uniformParams": [
    {"paramName": "steps", "type": "int", "frameArray": [{"time": 1, "value": 3}]},
    {"paramName": "gain", "type": "float",
     "frameArray": [{"time": 0.1, "value": 0.5}, {"time": 0.2, "value": 1}]},
    {"paramName": "tint", "type": "floatArray", "frameArray": [{"time": 1, "value": [1, 0.8, 0]}]},
    {"paramName": "weights", "type": "frameArray", "frameArray": [{"time": 2, "value": [1, 2]}]},
    {"paramName": "turn", "type": "Matrix4x4", "frameArray": [
      {"time": 1, "value": [[1, 0, 0, 0], [0, 1, 0, 0], [0, 0, 1, 0], [0, 0, 0, 1]]}]}
  ],
  "textureParams": [{"paramName": "sparks", "source": ["spark.png", "Lut.png"]}]
}
)";

// Each declared uniform enters the result, since a GLSL compiler may drop one that does not. With
// the definition's values, the iChannel term is scaled by weights[1] * steps * 0.1 = 2 * 3 * 0.1 =
// 0.6, and "turn" is the identity, which leaves the colour as it is.
constexpr const char* kFragmentText = R"(precision highp float;
varying vec2 textureCoordinate;
uniform sampler2D from;
uniform sampler2D sparks;
uniform sampler2D iChannel[2];
uniform int steps;
uniform float gain;
uniform float progress;
uniform float weights[2];
uniform vec3 tint;
uniform mat4 turn;
void main() {
  vec4 colour = texture2D(from, textureCoordinate) + texture2D(sparks, textureCoordinate) * gain;
  colour += texture2D(iChannel[1], colour.rg) * weights[1] * float(steps) * 0.1;
  gl_FragColor = turn * mix(colour, vec4(tint, 1.0), progress);
}
)";

// A filter that the pass of a transition under it can take, and a transition too.
constexpr const char* kShadeText = R"(precision mediump float;
varying vec2 textureCoordinate;
uniform lowp sampler2D inputImageTexture;
uniform float progress;
#define EDGE 0.5
void main() {
  vec4 colour = texture2D(inputImageTexture, textureCoordinate);
  gl_FragColor = vec4(colour.rgb * (EDGE + EDGE * textureCoordinate.x * progress), colour.a);
}
)";

constexpr const char* kVertexText = R"(attribute vec4 position;
attribute vec2 inputTextureCoordinate;
varying vec2 textureCoordinate;
void main() {
  gl_Position = position * 1.0;
  textureCoordinate = inputTextureCoordinate.xy;
}
)";

// The extension, from the last dot on, goes to FfmpegFixture apart from the arguments; a name
// without a dot makes substr throw. The added flag stands after the inputs, so it applies to the
// output.
std::string Made(const std::string& name, const std::string& arguments) {
  // Without the random identifiers that some containers hold, a seed does the same in every build.
  return ReadFile(FfmpegFixture(name.substr(name.rfind('.')), arguments + " -fflags +bitexact"));
}

// Writes the bytes to a file of its own, so that damage to it does not reach the fixture.
std::string Place(const std::string& name, const std::string& arguments) {
  WriteFile("./" + name, Made(name, arguments));
  return name;
}

// At 15 pictures a second, 0.8 s makes 12 pictures. The space at the end lets callers append the
// next input or option directly.
std::string Pictures(const std::string& size = "48x32") {
  return "-f lavfi -i testsrc=d=0.8:r=15:s=" + size + " ";
}

// A mono 440 Hz tone with a short beep at four times that pitch, 1760 Hz, at the start of each
// second.
std::string Beeps(int rate = 22050, const std::string& seconds = "0.8") {
  return "-f lavfi -i sine=440:b=4:d=" + seconds + ":r=" + std::to_string(rate) + " ";
}

// "-frames:v 1" is an output option, so no further input may be appended to this.
std::string Still(const std::string& size = "48x32") { return Pictures(size) + "-frames:v 1 "; }

/// A broadcast whose picture size, sample rate and channels change half-way.
std::string PlaceChangingStream(const std::string& name) {
  const std::string codecs = "-c:v libx264 -g 4 -c:a aac ";
  const std::string later = Pictures("80x18") + Beeps(48000) + codecs + "-ac 2 -pix_fmt yuv420p";
  // MPEG-TS can be joined byte by byte. The second part's times are moved on by 0.9 s, past the
  // 0.8 s of the first, so that they do not start over at the join.
  WriteFile("./" + name, Made(name, Pictures() + Beeps() + codecs) +
                             Made(name, later + " -output_ts_offset 0.9"));
  return name;
}

// A BMP of runs of 8-bit indices, with every kind of code that such a file holds.
std::string PlaceRuns(const std::string& name, int width, int height) {
  std::vector<uint32_t> colours;
  // The greatest entry, 63 * 0x030507 = 0xBE3CB9, still fits in 24 bits, and no two entries are
  // alike.
  for (uint32_t entry = 0; entry < 64; ++entry) colours.push_back(entry * 0x030507);
  // Leaves rows 4, 13, 22 and so on untouched, and pixels 31 to 49 of the other rows, so that the
  // picture has both whole rows and stretches within a row that are not set.
  const auto indices = [](int y, std::vector<uint8_t>& row) {
    for (int x = 0; x < static_cast<int>(row.size()) && y % 9 != 4; ++x) {
      if (x <= 30 || x >= 50) {
        // In rows 1, 8, 15 and so on, neighbours always differ (0, 13, 26, 39, 52, 1), which
        // leaves no runs. Elsewhere five pixels share an index: row 0 begins with five 1s, then
        // five 2s. That formula yields 1 to 63, never 0.
        row[x] = static_cast<uint8_t>(y % 7 == 1 ? (x * 13) % 64 : (x / 5 + y / 3) % 63 + 1);
      }
    }
  };
  WriteFile("./" + name, RunLengthBmp({width, height, 8, colours}, indices));
  return name;
}

}  // namespace

std::vector<std::string> PlaceVideos() {
  const std::string both = Pictures() + Beeps() + "-g 4 -b:a 24k ";
  const std::string h264 = Place(kPlainVideo, both + "-c:v libx264 -pix_fmt yuv420p");
  // "turned.mov" copies the streams of this file instead of encoding them again. It reads the
  // fixture, not the copy in the working folder.
  const std::string h264_fixture = FfmpegFixture(".mp4", both + "-c:v libx264 -pix_fmt yuv420p");
  return {
      h264,
      Place("turned.mov",
            "-i " + Quote(h264_fixture) + " -c copy -metadata:s:v rotate=90 -movflags faststart"),
      Place("ten-bits.mkv", both + "-c:v libx264 -pix_fmt yuv422p10le -c:a flac"),
      Place("alpha.webm", both + "-c:v libvpx-vp9 -pix_fmt yuva420p -c:a libopus"),
      Place("interlaced.ts", both + "-c:v mpeg2video -r 25 -flags +ildct+ilme -top 1 -c:a mp2"),
      PlaceChangingStream("changing.ts"),
      Place("odd.avi", Pictures("33x17") + Beeps(8000) + "-c:v mjpeg -c:a pcm_u8"),
      Place("moving.gif", Pictures("31x23")),
      Place("moving.webp", Pictures() + "-c:v libwebp_anim"),
  };
}

// At 1.5 s, each sound holds two beeps, at 0 s and 1 s, where the videos' 0.8 s hold one. The tone
// is mono, so "-ac" makes the further channels.
std::vector<std::string> PlaceSounds() {
  return {
      Place(kPlainSound, Beeps(8000, "1.5") + "-ac 2"),
      Place("mono.mp3", Beeps(22050, "1.5")),
      Place("surround.m4a", Beeps(48000, "1.5") + "-ac 6 -b:a 64k"),
      Place("vorbis.ogg", Beeps(44100, "1.5")),
  };
}

// The lookup picture has a source of its own: haldclutsrc at level 8 draws 512x512 pixels, a
// colour cube with 64 steps a side.
std::vector<std::string> PlacePictures() {
  return {
      Place(kPlainPicture, Still() + "-pix_fmt rgba"),
      Place("palette.png", Still("1x9") + "-pix_fmt pal8"),
      Place(kLookupPicture, "-f lavfi -i haldclutsrc=8 -frames:v 1 -pred mixed"),
      Place(kGreyPicture, Still("33x17") + "-vf format=gray"),
      Place("plain.bmp", Still("13x7")),
      Place("still.webp", Still()),
      // Large enough to be read a row at a time and shrunk as the rows come.
      Place("large.png", Still("256x192") + "-pix_fmt rgba"),
      Place("large.bmp", Still("256x192")),
      Place("large.tiff", Still("256x192") + "-compression_algo deflate"),
      Place("large.webp", Still("256x192")),
      Place("interlaced.png", Still("256x192") + "-pix_fmt rgba -flags +ildct"),
      Place("sixteen-bits.tiff", Still("256x192") + "-pix_fmt rgb48le -compression_algo lzw"),
      PlaceRuns("runs.bmp", 256, 192),
      // Beyond what libwebp's lossless decoder is left to decode whole, so that ours reads it.
      Place("vast-lossless.webp", Still("4100x4096") + "-c:v libwebp -lossless 1"),
  };
}

// To be called once per working folder, as create_symlink throws where the link already exists.
std::vector<std::string> PlaceLists() {
  namespace fs = std::filesystem;
  // One segment is written under three names, so the files inside and outside "lists" hold the
  // same bytes.
  const std::string segment = Made(kSegment, Pictures() + Beeps() + "-g 4 -c:v libx264 -c:a aac");
  WriteFile(std::string("./") + kSegment, segment);
  WriteFile("./lists/sub/seg.ts", segment);
  WriteFile(std::string("./") + kOutsideSegment, segment);
  // A relative target is resolved from the link's own folder: "../outside.ts" in "lists" is
  // "outside.ts" in the working folder. The writes above come first because "lists" has to exist
  // by now.
  fs::create_symlink("../outside.ts", "lists/link.ts");
  fs::create_symlink("seg.ts", "lists/inside-link.ts");
  fs::create_symlink(kPlainVideo, "linked.mp4");
  // WriteFile hands back the path it was given, and substr(2) cuts the "./" off it, which leaves
  // "lists/play.m3u8". The end tag marks the list as complete, so that a player does not wait for
  // more segments.
  const auto playlist = [](const std::string& name, std::initializer_list<const char*> segments) {
    std::string text = "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:1\n";
    for (const char* file : segments) text += "#EXTINF:0.8,\n" + std::string(file) + "\n";
    return WriteFile("./lists/" + name, text + "#EXT-X-ENDLIST\n").substr(2);
  };
  const std::string absolute = fs::absolute(kPlainVideo);
  // The segments themselves are not among the names returned, so a test that damages what it gets
  // leaves them whole. In "live.txt" the BaseURLs add up: "./", "sub/" and "../link.ts" lead to
  // "lists/link.ts", and through that link to "outside.ts".
  return {
      playlist("play.m3u8", {"seg.ts", "sub/seg.ts", "inside-link.ts"}),
      playlist("leaky.m3u8", {"seg.ts", "../outside.ts", "link.ts", "file:../outside.ts"}),
      WriteFile("./lists/master.m3u8",
                "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=64000\nplay.m3u8\n"
                "#EXT-X-STREAM-INF:BANDWIDTH=32000\nleaky.m3u8\n")
          .substr(2),
      WriteFile("./lists/show.mpd", R"(<?xml version="1.0"?>
<MPD xmlns="urn:mpeg:dash:schema:mpd:2011" type="static" mediaPresentationDuration="PT0.8S"
     minBufferTime="PT1S" profiles="urn:mpeg:dash:profile:isoff-on-demand:2011">
 <Period><AdaptationSet mimeType="video/mp2t">
  <Representation id="0" bandwidth="64000"><BaseURL>seg.ts</BaseURL></Representation>
  <Representation id="1" bandwidth="32000"><BaseURL>../outside.ts</BaseURL></Representation>
 </AdaptationSet></Period>
</MPD>
)")
          .substr(2),
      // Under another name, with templates, lists and BaseURLs at every level.
      WriteFile("./lists/live.txt",
                "\xEF\xBB\xBF"
                R"(<?xml version="1.0" encoding="UTF-8"?>
<!-- DASH -->
<MPD xmlns="urn:mpeg:dash:schema:mpd:2011" type="static" mediaPresentationDuration="PT1.6S"
     minBufferTime="PT1S" profiles="urn:mpeg:dash:profile:isoff-live:2011">
 <BaseURL>./</BaseURL>
 <Period>
  <BaseURL>sub/</BaseURL>
  <AdaptationSet mimeType="video/mp2t">
   <SegmentTemplate media="$RepresentationID$/seg$Number%03d$.ts" initialization="../seg.ts"
                    duration="1" startNumber="1"/>
   <Representation id="." bandwidth="64000"/>
   <Representation id="../.." bandwidth="32000"><BaseURL>../</BaseURL></Representation>
  </AdaptationSet>
  <AdaptationSet mimeType="video/mp2t">
   <Representation id="2" bandwidth="16000">
    <SegmentList duration="1"><Initialization sourceURL="file:../outside.ts"/>
     <SegmentURL media="seg.ts"/><SegmentURL media="../link.ts"/></SegmentList>
   </Representation>
  </AdaptationSet>
 </Period>
</MPD>
)")
          .substr(2),
      WriteFile("./lists/all.ffconcat",
                "ffconcat version 1.0\nfile seg.ts\nduration 0.8\nfile 'sub/seg.ts'\ninpoint 0.2\n")
          .substr(2),
      WriteFile("./lists/leaky.ffconcat",
                "ffconcat version 1.0\nfile seg.ts\nfile link.ts\nfile play.m3u8\n")
          .substr(2),
      "linked.mp4",
      "file:" + absolute,
      "file://" + absolute,
  };
}

// The file names here have to match those inside kDefinitionText, in case too: "Lut.png" is
// another file than "lut.png" on a case-sensitive file system. Both pictures come from the same
// recipe.
std::vector<std::string> PlaceEffect() {
  WriteFile(std::string("./") + kDefinition, kDefinitionText);
  WriteFile(std::string("./") + kShader, kFragmentText);
  WriteFile("./effect.vert", kVertexText);
  WriteFile(std::string("./") + kShadeShader, kShadeText);
  return {kDefinition,
          kShader,
          kShadeShader,
          "effect.vert",
          Place("spark.png", Still()),
          Place("Lut.png", Still())};
}

}  // namespace tavrel::test
