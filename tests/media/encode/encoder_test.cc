/*
 * Runs the encoder from set-up to finished file and then reads the file back with a prober and
 * decoders. The calls follow a fixed order: create, settings, apiEncoderEncode, pushes, and
 * apiEncoderClose, after which the file is read. Pictures that show their number reveal lost,
 * doubled or misplaced frames, and tones reveal the length, pitch and timing of the sound. Other
 * tests make a step fail, or stop the encoder early, and check the error and what is left on disk.
 */
#include "media/encode/encoder.h"

#include <gmock/gmock.h>
#include <libyuv.h>

#include <filesystem>
#include <future>

#include "media/input.h"
#include "media/picture/image_cache.h"
#include "media/picture/pixel_ops.h"
#include "platform/error.h"
#include "support/files.h"
#include "support/playing.h"
#include "support/results.h"
#include "support/sound.h"
#include "support/video.h"

namespace tavrel::test {
namespace {

using testing::DoubleNear;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::Pointwise;

constexpr Size kSize{192, 108};
constexpr PcmFormat kStereo{2, 44100};

// Holds one encoder at a time along with its output path. AddVideo and AddSound each switch on one
// stream by its settings, so a test for one stream leaves the other call out. They have to come
// before apiEncoderEncode.
class EncoderTest : public testing::Test {
 protected:
  // May be called again within a test: the assignment destroys the encoder of the case before.
  void Create(const std::string& name) {
    path_ = dir_ / name;
    encoder_ = apiEncoderCreate();
    apiEncoderSetOutputPath(*encoder_, path_);
  }

  void AddVideo(double fps = 25) {
    apiEncoderSetInputSize(*encoder_, kSize);
    apiEncoderSetOutputSize(*encoder_, kSize);
    apiEncoderSetFps(*encoder_, fps);
    apiEncoderSetVideoBitrate(*encoder_, 800);
  }

  void AddSound(PcmFormat format = kStereo, int kbit = 128) {
    apiEncoderSetAudioInput(*encoder_, format);
    apiEncoderSetAudioOutput(*encoder_, format);
    apiEncoderSetAudioBitrate(*encoder_, kbit);
  }

  // The rows of an Image lie without padding, and a pitch of 0 goes in for that.
  int Push(const Image& image, int64_t time_ms) {
    return apiEncoderPushVideo(
        *encoder_, {KernelPixFmt::Bgra, {image.width, image.height}, 0, image.bgra}, time_ms);
  }

  int PushNumber(int number, int64_t time_ms) {
    return Push(NumberedImage(number, kSize.width, kSize.height), time_ms);
  }

  // Times are cut to whole milliseconds: at 29.97 a second, frame 1 goes in at 33 ms instead of
  // 33.37. A failed assertion here ends only this helper, and the calling test goes on.
  void PushNumbers(int count) {
    for (int n = 0; n < count; ++n) {
      ASSERT_EQ(PushNumber(n, static_cast<int64_t>(n * 1000 / encoder_->fps)), kOk);
    }
  }

  // The whole run from set-up to close, so all settings must be made before it.
  void EncodeNumbers(int count) {
    ASSERT_EQ(apiEncoderEncode(*encoder_), kOk);
    PushNumbers(count);
    ASSERT_EQ(apiEncoderClose(*encoder_), kOk);
  }

  // Declared before the encoder and so destroyed after it: the directory outlives whatever the
  // encoder still has open there.
  TempDir dir_;
  std::string path_;
  std::unique_ptr<RtmpContext> encoder_;
};

TEST_F(EncoderTest, EveryPictureComesOutAtItsTime) {
  const std::pair<double, int> cases[] = {{25, 1}, {25, 3}, {29.97, 100}, {60, 100}};
  for (const auto& [fps, count] : cases) {
    SCOPED_TRACE(testing::Message() << count << " at " << fps);
    // The colon and the %d have to end up in the file name as they stand, not be read as a
    // protocol or a numbering pattern.
    Create("a:b%d.mp4");
    AddVideo(fps);
    encoder_->x264_preset = "fast";  // Holds more frames back than the short cases have.
    apiEncoderSetEnocdeThreads(*encoder_, 4);
    EncodeNumbers(count);

    std::vector<double> times;
    for (int n = 0; n < count; ++n) times.push_back(n / fps);
    // Fails if no file has exactly that name, and gives the reading tools a plain one.
    std::filesystem::rename(path_, dir_ / "plain.mp4");
    EXPECT_EQ(FrameNumbers(dir_ / "plain.mp4"), Sequence(0, count));
    // The times pushed are up to a millisecond off, so this tolerance holds only if the encoder
    // places pictures on the grid of its frame rate.
    EXPECT_THAT(FrameTimes(dir_ / "plain.mp4"), Pointwise(DoubleNear(1e-5), times));
  }
}

TEST_F(EncoderTest, DropsLatePicturesAndKeepsGaps) {
  Create("out.mp4");
  AddVideo();
  ASSERT_EQ(apiEncoderEncode(*encoder_), kOk);
  int number = 0;
  // Number 0 comes before the start, 2 repeats the time of 1, and 5 and 6 come after a later
  // picture. These four are dropped, yet the push reports success. The gap from 40 to 200 ms stays
  // in the file.
  for (const int time_ms : {-1, 0, 0, 40, 200, 190, 80, 240}) {
    EXPECT_EQ(PushNumber(number++, time_ms), kOk);
  }
  ASSERT_EQ(apiEncoderClose(*encoder_), kOk);
  EXPECT_THAT(FrameNumbers(path_), ElementsAre(1, 3, 4, 7));
  EXPECT_THAT(FrameTimes(path_), Pointwise(DoubleNear(1e-5), {0.0, 0.04, 0.2, 0.24}));
}

TEST_F(EncoderTest, TakesEveryPixelFormatAtAnySize) {
  Create("out.mp4");
  AddVideo();
  encoder_->display_aspect = 4.0 / 3;
  ASSERT_EQ(apiEncoderEncode(*encoder_), kOk);
  int64_t time_ms = 0;
  // The second size is odd both ways, so chroma has to be rounded up, and it differs from the
  // output size, so the pictures must be scaled.
  for (const Size size : {kSize, Size{131, 75}}) {
    Image image = Quadrants(size.width, size.height);
    const uint8_t* bgra = image.bgra.data();
    const int stride = size.width * kBytesPerPixel;
    const auto push = [&](KernelPixFmt fmt, int pitch, std::span<const uint8_t> data) {
      // One byte too few is refused. The full picture then goes in at the same time, which shows
      // that the refusal neither used up the time nor stuck as an error.
      EXPECT_TRUE(FailsWith(
          apiEncoderPushVideo(*encoder_, {fmt, size, pitch, data.first(data.size() - 1)}, time_ms),
          ErrorKind::BadArgument));
      EXPECT_EQ(apiEncoderPushVideo(*encoder_, {fmt, size, pitch, data}, time_ms), kOk);
      time_ms += 40;
    };
    Picture yuv = AllocPicture(KernelPixFmt::Nv12, size);
    uint8_t* luma = yuv.pixels.get();
    const int pitch = yuv.pitch;
    // For 75 rows of luma there are 38 of chroma, so the span covers 113 rows.
    const std::span<const uint8_t> bytes(luma, pitch * (size.height + (size.height + 1) / 2));
    libyuv::ARGBToNV12(bgra, stride, luma, pitch, yuv.Chroma(), pitch, size.width, size.height);
    push(KernelPixFmt::Nv12, pitch, bytes);
    libyuv::ARGBToNV21(bgra, stride, luma, pitch, yuv.Chroma(), pitch, size.width, size.height);
    push(KernelPixFmt::Nv21, pitch, bytes);
    // The two chroma planes have half the pitch each and lie one after the other, so together they
    // fill the same bytes as the interleaved rows above.
    libyuv::ARGBToI420(bgra, stride, luma, pitch, yuv.Chroma(), pitch / 2,
                       yuv.Chroma() + pitch / 2 * ((size.height + 1) / 2), pitch / 2, size.width,
                       size.height);
    push(KernelPixFmt::Yuv420p, pitch, bytes);
    push(KernelPixFmt::BgraPicture, stride, image.bgra);
    // Changes the image in place, so this push has to come after those that read it as BGRA.
    SwapRedAndBlue({image.bgra.data(), size});
    push(KernelPixFmt::Rgba, stride, image.bgra);
  }
  ASSERT_EQ(apiEncoderClose(*encoder_), kOk);

  const std::vector<Image> frames = DecodeFrames(path_);
  // Five formats at two sizes.
  EXPECT_EQ(frames.size(), 10u);
  for (const Image& frame : frames) EXPECT_EQ(Corners(frame), "RGBY");
  // The pixels alone would make it 16:9, so 4:3 can only come from display_aspect.
  EXPECT_EQ(Probe(path_, "stream=display_aspect_ratio,color_space"), "4:3,smpte170m");
}

// x264 writes its settings into the stream.
TEST_F(EncoderTest, OptionSetsReachX264) {
  struct Case {
    const char* preset;
    const char* profile;
    double gop_seconds;
    std::vector<const char*> settings;
  };
  // Key frame distances are cut to whole frames: 2 seconds at 29.97 are 59.94, hence 59. A
  // distance of 0 gives 1, which makes every frame a key frame, and -1 gives 29, as one second
  // would. With the baseline profile 250 is expected in spite of the 2 seconds. The space at the
  // end keeps "keyint=1 " from matching a longer number.
  const Case cases[] = {
      {"", "", -1, {"cabac=0", "deblock=0", "me=dia", "subme=0", "bframes=0", "keyint=29 "}},
      {"superfast", "", 2, {"subme=2", "ref=1", "trellis=0", "rc_lookahead=10", "keyint=59 "}},
      {"fast", "", 1, {"subme=6", "ref=2", "mbtree=0", "qpmin=10", "qpmax=51", "weightp=2"}},
      {"slow", "", 0, {"subme=0", "keyint=1 "}},
      {"fast", "baseline", 2, {"cabac=0", "subme=7", "keyint=250 "}},
  };
  // A copy, because the settings common to all cases are added to its list below.
  for (Case test : cases) {
    Create("out.mp4");
    AddVideo(29.97);
    encoder_->x264_preset = test.preset;
    encoder_->x264_profile = test.profile;
    encoder_->gop_seconds = test.gop_seconds;
    apiEncoderSetEnocdeThreads(*encoder_, 2);
    EncodeNumbers(1);
    const std::string file = ReadFile(path_);
    // Built from a C pointer, so the text ends at the first null byte and nothing later in the
    // file can match.
    const std::string written = file.c_str() + file.find("options: ");
    // The space before "threads" keeps the names that merely end in it, such as sliced_threads,
    // from matching.
    test.settings.insert(test.settings.end(), {" threads=2", "sliced_threads=0", "bitrate=800"});
    for (const char* setting : test.settings) EXPECT_THAT(written, HasSubstr(setting));
  }
}

// Leaves out output size and frame rate, which then come out as 320 x 240 and 8 a second, and asks
// for a bitrate of 20, which is raised to 200.
TEST_F(EncoderTest, FallsBackOnItsDefaults) {
  Create("out.mp4");
  apiEncoderSetInputSize(*encoder_, kSize);
  apiEncoderSetVideoBitrate(*encoder_, 20);
  EncodeNumbers(2);
  EXPECT_EQ(Probe(path_, "stream=codec_name,width,height,r_frame_rate"), "h264,320,240,8/1");
  EXPECT_NE(ReadFile(path_).find("bitrate=200 "), std::string::npos);
}

TEST_F(EncoderTest, FastStartPutsTheIndexFirst) {
  for (const int reserve : {0, 1200}) {
    Create("a:b%d.mp4");
    AddVideo();
    encoder_->index_reserve = reserve;
    EncodeNumbers(3);
    const std::string file = ReadFile(path_);
    // Tests both ways round: without a reserve the index must come after the media data.
    EXPECT_EQ(file.find("moov") < file.find("mdat"), reserve > 0);
  }
}

TEST_F(EncoderTest, CopiesPacketsWithTheirRotation) {
  const std::string source = NumberedVideo({.frames = 15, .rotate = 90});
  const InputPtr input = OpenInput(source);
  Create("out.mov");
  // The output takes the stream's description from here, so no size, rate or codec is set.
  apiEncoderSetCopyStream(*encoder_, *input->streams[0]);
  ASSERT_EQ(apiEncoderEncode(*encoder_), kOk);
  // An encoder that copies takes no pictures. The refusal must not disturb the packets that
  // follow.
  EXPECT_TRUE(FailsWith(PushNumber(0, 0), ErrorKind::Busy));
  for (const PacketPtr packet(av_packet_alloc()); av_read_frame(input.get(), packet.get()) >= 0;) {
    EXPECT_EQ(apiEncoderPushPacket(*encoder_, *packet), kOk);
    // av_read_frame overwrites the packet without freeing it, so its data has to be released on
    // each round.
    av_packet_unref(packet.get());
  }
  ASSERT_EQ(apiEncoderClose(*encoder_), kOk);
  EXPECT_EQ(FrameTimes(path_), FrameTimes(source));
  // Nothing is encoded again, so the pixels must match exactly, and they match only if the
  // rotation came along.
  EXPECT_EQ(DecodeImage(path_).bgra, DecodeImage(source).bgra);
}

TEST_F(EncoderTest, GivesUpCachedPicturesBeforeItRunsOutOfMemory) {
  Create("out.mp4");
  AddVideo();
  AddSound();
  ASSERT_EQ(apiEncoderEncode(*encoder_), kOk);
  // Sound is encoded on a writer thread, so the failure shows only after that thread has ended.
  // The trailer lets it end, and the join makes sure that the error is there to be read.
  const auto encode_sound = [&] {
    apiEncoderPushAudio(*encoder_, Tones({440, 440}, 0.1).samples);
    apiEncodePushAudioTrailer(*encoder_);
    encoder_->audio.writer.join();
    return encoder_->error.Result();
  };
  const std::function<int()> steps[] = {[&] { return PushNumber(0, 0); }, encode_sound};
  for (const auto& step : steps) {
    // Filled anew for each step, as the step before has emptied the cache.
    ImageCachePush("a",
                   {kSize, std::make_shared<Picture>(AllocPicture(KernelPixFmt::Bgra, kSize))});
    // Makes FFmpeg refuse any allocation above 4096 bytes. The limit holds for the whole process,
    // so it is lifted again right after the step.
    av_max_alloc(4096);
    EXPECT_TRUE(FailsWith(step(), ErrorKind::OutOfMemory));
    av_max_alloc(INT_MAX);
    EXPECT_EQ(ImageCacheBytes(), 0);
  }
}

struct Codecs {
  const char* extension;
  const char* video;  // Empty leaves the choice to the encoder.
  const char* audio;
  // The codec names as the prober prints them, one to a line in the order of the streams.
  const char* written;
};

class EncoderCodecTest : public EncoderTest, public testing::WithParamInterface<Codecs> {};

// Picture and sound go in together in steps of 40 ms, and only step 10 is white and loud. After
// decoding, the flash must be in frame 10 and the one onset of sound at that frame's time.
TEST_P(EncoderCodecTest, FlashAndBeepStayTogether) {
  const Codecs codecs = GetParam();
  Create(std::string("out") + codecs.extension);
  AddVideo();
  AddSound();
  if (*codecs.video) apiEncoderSetVideoCodec(*encoder_, codecs.video);
  apiEncoderSetAudioCodec(*encoder_, codecs.audio);
  apiEncoderSetEnocdeThreads(*encoder_, 4);
  ASSERT_EQ(apiEncoderEncode(*encoder_), kOk);
  constexpr int kFrames = 20;
  constexpr int kFlash = 10;
  for (int n = 0; n < kFrames; ++n) {
    const Sound sound = Tones({1000, 1000}, 0.04, n == kFlash ? 0.5 : 0);
    ASSERT_EQ(Push(Image(kSize.width, kSize.height, n == kFlash ? kWhite : kBlack), n * 40), kOk);
    ASSERT_EQ(apiEncoderPushAudio(*encoder_, sound.samples), kOk);
  }
  ASSERT_EQ(apiEncoderClose(*encoder_), kOk);

  EXPECT_THAT(Probe(path_, "stream=codec_name"), HasSubstr(codecs.written));
  const std::vector<Image> frames = DecodeFrames(path_);
  ASSERT_EQ(frames.size(), size_t{kFrames});
  EXPECT_TRUE(Near(frames[kFlash].At(9, 9), kWhite));
  // Decoded sound counts from its first sample, which need not lie at time zero in the file.
  // Taking this start off the frame's time puts both on one clock.
  const double sound_start =
      std::atof(Probe(path_, "frame=best_effort_timestamp_time", "a").c_str());
  // Just one onset may be found, and it may be off by the length of one frame.
  EXPECT_THAT(DecodeSound(path_).Onsets(),
              ElementsAre(DoubleNear(FrameTimes(path_)[kFlash] - sound_start, 0.04)));
}

// Rows with empty names show what each container gets by default, and the others which encoder a
// given name leads to: "XviD" gives mpeg4 and "libvo_aacenc" gives aac. The .mpg row states only
// its video, which the substring match allows.
const Codecs kCodecs[] = {
    {".mp4", "", "", "h264\naac"},
    {".mp4", "libx265", "libvo_aacenc", "hevc\naac"},
    {".mp4", "XviD", "libmp3lame", "mpeg4\nmp3"},
    {".mov", "mjpeg", "pcm_s16le", "mjpeg\npcm_s16le"},
    {".mkv", "", "flac", "h264\nflac"},
    {".mkv", "wmv1", "libvorbis", "wmv1\nvorbis"},
    {".asf", "wmv1", "wmav1", "wmv1\nwmav1"},
    {".wmv", "", "", "wmv2\nwmav2"},
    {".avi", "", "", "h264\naac"},
    {".webm", "", "", "vp9\nopus"},
    {".flv", "", "", "h264\naac"},
    {".ts", "", "", "h264\naac"},
    {".mpg", "", "", "mpeg2video"},
};
INSTANTIATE_TEST_SUITE_P(, EncoderCodecTest, testing::ValuesIn(kCodecs));

// The codec's name alone would be the same for any MPEG-4 stream, so the tag is checked too.
TEST_F(EncoderTest, XvidIsMpeg4WithItsTag) {
  Create("out.avi");
  AddVideo();
  apiEncoderSetVideoCodec(*encoder_, "XviD");
  EncodeNumbers(2);
  EXPECT_EQ(Probe(path_, "stream=codec_name,codec_tag_string"), "mpeg4,xvid");
}

// Not every FFmpeg build has these; one without them refuses the name before it writes anything.
TEST_F(EncoderTest, FormerAmrNamesOpenTheCurrentEncoders) {
  const std::pair<const char*, const char*> names[] = {{"libamr_nb", "libopencore_amrnb"},
                                                       {"libamr_wb", "libvo_amrwbenc"}};
  for (const auto& [former, current] : names) {
    SCOPED_TRACE(former);
    Create("out.3gp");
    // Narrow-band AMR takes only 8000 Hz mono. The wide-band encoder takes 16000 Hz, so there the
    // sound has to be resampled on the way.
    AddSound({1, 8000});
    apiEncoderSetAudioCodec(*encoder_, former);
    if (!avcodec_find_encoder_by_name(current)) {
      EXPECT_TRUE(FailsWith(apiEncoderEncode(*encoder_), ErrorKind::BadArgument));
      EXPECT_TRUE(std::filesystem::is_empty(dir_.path()));
      continue;
    }
    ASSERT_EQ(apiEncoderEncode(*encoder_), kOk);
    ASSERT_EQ(apiEncoderPushAudio(*encoder_, Tones({440}, 0.5, 0.5, 8000).samples), kOk);
    ASSERT_EQ(apiEncoderClose(*encoder_), kOk);
    // Cut from the middle, away from the start and end of the tone, where codecs are least exact.
    EXPECT_NEAR(DecodeSound(path_).Slice(0.1, 0.4).Pitch(), 440, 10);
  }
}

// One format in, and what must come out of the given container. The bitrate is only a wish and may
// lie outside what the codec can do.
struct SoundCase {
  const char* extension;
  PcmFormat format;
  int kbit;
  const char* written;
  double tolerance;  // Of the length, in seconds.
};

class EncoderSoundTest : public EncoderTest, public testing::WithParamInterface<SoundCase> {};

TEST_P(EncoderSoundTest, KeepsLengthAndPitch) {
  const SoundCase test = GetParam();
  Create(std::string("out") + test.extension);
  AddSound(test.format, test.kbit);
  // The length does not fill a whole number of the usual codec frames: at 44100 Hz it is 32193
  // samples, or 27.9 MP3 frames. Padding that is left in the file shows up as extra length.
  const Sound sound =
      Tones(std::vector<double>(test.format.channels, 440), 0.73, 0.3, test.format.sample_rate);
  ASSERT_EQ(apiEncoderEncode(*encoder_), kOk);
  ASSERT_EQ(apiEncoderPushAudio(*encoder_, sound.samples), kOk);
  ASSERT_EQ(apiEncoderClose(*encoder_), kOk);

  EXPECT_EQ(Probe(path_, "stream=codec_name,sample_rate,channels"), test.written);
  const Sound decoded = DecodeSound(path_);
  EXPECT_NEAR(decoded.Slice(0.2, 0.6).Pitch(), 440, 5);
  // FFmpeg's decoder does not cut these where the container says that they end.
  const std::string_view written = test.written;
  // For these two the length is the one the container states; for the rest it is counted from the
  // decoded samples.
  const bool stated = written.starts_with("aac") || written.starts_with("vorbis");
  EXPECT_NEAR(stated ? std::stod(Probe(path_, "stream=duration")) : decoded.Seconds(),
              sound.Seconds(), test.tolerance);
}

// Some codecs cannot take the format as it is: MP3 turns 30000 Hz into 32000 and six channels into
// two, and Opus turns 44100 Hz into 48000. Bitrates of 16 and 900 must be moved to one the codec
// has, not refused. A tolerance of 0 asks for exactly the samples that went in.
const SoundCase kSoundCases[] = {
    {".wav", {3, 12345}, 128, "pcm_s16le,12345,3", 0},
    {".flac", {5, 8000}, 128, "flac,8000,5", 0},
    {".mp3", {2, 44100}, 900, "mp3,44100,2", 0},
    {".mp3", {6, 30000}, 16, "mp3,32000,2", 1e-4},
    {".m4a", {6, 48000}, 256, "aac,48000,6", 1e-3},
    {".m4a", {3, 40000}, 128, "aac,44100,3", 1e-3},
    {".m4r", {1, 8000}, 320, "aac,8000,1", 1e-3},
    {".ogg", {1, 8000}, 320, "vorbis,8000,1", 1e-5},
    {".ogg", {4, 44100}, 16, "vorbis,44100,4", 1e-5},
    {".opus", {2, 44100}, 900, "opus,48000,2", 1e-4},
    {".wma", {6, 22050}, 16, "wmav2,22050,2", 0.05},
};
INSTANTIATE_TEST_SUITE_P(, EncoderSoundTest, testing::ValuesIn(kSoundCases));

TEST_F(EncoderTest, FailedSetUpLeavesNoFile) {
  struct Case {
    const char* name;
    const char* video;
    const char* audio;
    ErrorKind kind;
  };
  // Unknown names, a sound codec given for video and a codec the container cannot hold are bad
  // arguments. A codec that exists but will not open under these settings is reported for its own
  // stream. An unknown extension, a numbered image file and a missing directory are faults of the
  // output.
  const Case cases[] = {
      {"out.mp4", "nonesuch", "aac", ErrorKind::BadArgument},
      {"out.mp4", "libx264", "nonesuch", ErrorKind::BadArgument},
      {"out.mp4", "aac", "aac", ErrorKind::BadArgument},
      {"out.webm", "libx264", "aac", ErrorKind::BadArgument},
      {"out.mp4", "h263", "aac", ErrorKind::VideoEncoder},
      {"out.mp4", "libx264", "g723_1", ErrorKind::AudioEncoder},
      {"out.nonesuch", "libx264", "aac", ErrorKind::OutputSetup},
      {"out%d.png", "png", "aac", ErrorKind::OutputSetup},
      {"missing/out.mp4", "libx264", "aac", ErrorKind::OutputSetup},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(testing::Message() << test.name << " " << test.video << " " << test.audio);
    Create(test.name);
    AddVideo();
    AddSound();
    apiEncoderSetVideoCodec(*encoder_, test.video);
    apiEncoderSetAudioCodec(*encoder_, test.audio);
    EXPECT_TRUE(FailsWith(apiEncoderEncode(*encoder_), test.kind));
    // The failure sticks: a later push reports the same kind instead of a new one.
    EXPECT_TRUE(FailsWith(PushNumber(0, 0), test.kind));
    EXPECT_TRUE(std::filesystem::is_empty(dir_.path()));
  }
}

// x265 would corrupt its memory there, and end the host.
TEST_F(EncoderTest, HevcNarrowerThanOneBlockIsRefused) {
  // By default x265 works in blocks 64 pixels wide, and none of these widths reaches that.
  for (const Size size : {Size{40, 24}, Size{48, 108}, Size{32, 32}}) {
    SCOPED_TRACE(testing::Message() << size.width << " x " << size.height);
    Create("out.mp4");
    apiEncoderSetInputSize(*encoder_, size);
    apiEncoderSetOutputSize(*encoder_, size);
    apiEncoderSetFps(*encoder_, 25);
    apiEncoderSetVideoCodec(*encoder_, "hevc");
    EXPECT_TRUE(FailsWith(apiEncoderEncode(*encoder_), ErrorKind::BadArgument));
    EXPECT_TRUE(std::filesystem::is_empty(dir_.path()));
  }
}

TEST_F(EncoderTest, FullDeviceIsAWriteFailure) {
  // The short run fails only at the close; the long one fails in the writers, and ends the pushes.
  for (const int seconds : {0, 100}) {
    for (const char* name : {"out.mp4", "out.ts"}) {
      Create(std::to_string(seconds) + name);
      // Linux lets /dev/full be opened but fails each write to it as if the disk were full.
      std::filesystem::create_symlink("/dev/full", path_);
      AddSound();
      int result = apiEncoderEncode(*encoder_);
      const Sound sound = Tones({440, 550}, seconds > 0 ? 1 : 0.01);
      // With 0 seconds this pushes once, a hundredth of a second; with 100 it pushes up to 101
      // seconds and stops at the first error.
      for (int n = 0; n <= seconds && result == kOk; ++n) {
        result = apiEncoderPushAudio(*encoder_, sound.samples);
      }
      // Nothing is asked of the short run's push, since its failure may not show before the close.
      EXPECT_TRUE(seconds == 0 || FailsWith(result, ErrorKind::Write));
      EXPECT_TRUE(FailsWith(apiEncoderClose(*encoder_), ErrorKind::Write));
      // The path was there before the encoder, which must not remove it when it fails.
      EXPECT_TRUE(std::filesystem::is_symlink(path_));
    }
  }
}

// Gives the streams equal and very unequal lengths, from one thread and from two. A stream that
// waited for the other after that had ended would hang the test.
TEST_F(EncoderTest, StreamsOfAnyLengthNeverWaitForEachOther) {
  struct Case {
    int video_seconds;
    int sound_seconds;
    bool two_threads;
  };
  constexpr int kFps = 5;
  const Case cases[] = {
      {12, 12, false}, {12, 12, true}, {12, 1, true}, {1, 12, true}, {7, 0, true}};
  for (const Case& test : cases) {
    Create("out.mov");
    AddVideo(kFps);
    AddSound({1, 8000});
    apiEncoderSetAudioCodec(*encoder_, "pcm_s16le");
    encoder_->x264_preset = "fast";
    encoder_->pace_audio_by_video = !test.two_threads;
    ASSERT_EQ(apiEncoderEncode(*encoder_), kOk);
    // Deferred work runs inside sound.get(), so with one thread all of the video is pushed before
    // any sound.
    auto sound = std::async(test.two_threads ? std::launch::async : std::launch::deferred, [&] {
      const Sound tone = Tones({440}, test.sound_seconds, 0.5, 8000);
      EXPECT_EQ(apiEncoderPushAudio(*encoder_, tone.samples), kOk);
      apiEncodePushAudioTrailer(*encoder_);
    });
    PushNumbers(test.video_seconds * kFps);
    // Tells the encoder that no more pictures come, so sound that runs on for 11 seconds longer is
    // not held back for them.
    if (test.two_threads) apiEncodePushVideoTrailer(*encoder_);
    // The sound must be in before the close, and its thread finished with the encoder.
    sound.get();
    ASSERT_EQ(apiEncoderClose(*encoder_), kOk);

    EXPECT_EQ(FrameNumbers(path_), Sequence(0, test.video_seconds * kFps));
    if (test.sound_seconds > 0) {
      // PCM keeps each sample, so the length can be compared exactly.
      EXPECT_EQ(DecodeSound(path_).Seconds(), test.sound_seconds);
    }
  }
}

// Some containers write no byte for a stream without a packet.
TEST_F(EncoderTest, SoundWithoutASampleLeavesAFileThatPlays) {
  for (const char* name : {"out.mpg", "out.mp4", "out.ts", "out.wav"}) {
    SCOPED_TRACE(name);
    Create(name);
    AddSound();
    ASSERT_EQ(apiEncoderEncode(*encoder_), kOk);
    // An empty push is no error and adds nothing.
    EXPECT_EQ(apiEncoderPushAudio(*encoder_, {}), kOk);
    apiEncodePushAudioTrailer(*encoder_);
    ASSERT_EQ(apiEncoderClose(*encoder_), kOk);
    EXPECT_TRUE(Plays(path_));
    // Not zero, because a container or codec may still need a little silence to make a playable
    // stream.
    EXPECT_LT(DecodeSound(path_).Seconds(), 0.2);
  }
}

// A stop before the first push leaves a file of a few hundred bytes.
TEST_F(EncoderTest, StopReleasesAHeldProducerAndLeavesAFileThatPlays) {
  // No frames means that the stop comes before any push; 25 frames put it in the middle of the
  // sound.
  for (const auto& [frames, name] :
       {std::pair{0, "out.mp4"}, {0, "out.ts"}, {0, "out.m2ts"}, {25, "out.mp4"}, {25, "out.ts"}}) {
    SCOPED_TRACE(testing::Message() << frames << " " << name);
    Create(name);
    AddVideo();
    AddSound();
    encoder_->pace_audio_by_video = false;
    ASSERT_EQ(apiEncoderEncode(*encoder_), kOk);
    if (frames == 0) apiEncoderStop(*encoder_);
    // Five seconds of sound against one second of video at most, so this push gets ahead and can
    // be held until the stop lets it go.
    auto sound = std::async(std::launch::async, [&] {
      return apiEncoderPushAudio(*encoder_, Tones({440, 550}, 5).samples);
    });
    PushNumbers(frames);
    apiEncoderStop(*encoder_);
    // Being cut short by a stop counts as success, for the held push as well as for the later one
    // below.
    EXPECT_EQ(sound.get(), kOk);
    EXPECT_EQ(PushNumber(99, 5000), kOk);
    ASSERT_EQ(apiEncoderClose(*encoder_), kOk);

    // The picture pushed after the stop must not be there. With no picture at all the file still
    // holds one, so that it plays.
    EXPECT_EQ(FrameNumbers(path_).size(), std::max<size_t>(frames, 1));
    // Most of the five seconds must be missing, or the stop did not cut the sound.
    EXPECT_LT(DecodeSound(path_).Seconds(), 1.5);
  }
}

}  // namespace
}  // namespace tavrel::test
