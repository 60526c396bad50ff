/*
 * Opens media files in the process with FFmpeg's libraries and reports the outcome as a gtest
 * assertion. Plays makes a decoder for each stream, feeds it that stream's packets and then drains
 * it, with one frame count running through the Decode calls. HasPackets stops at the first packet
 * and needs no decoder. Owning pointers release the FFmpeg objects on every early return.
 */
#include "support/playing.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <memory>
#include <vector>

namespace tavrel::test {
namespace {

// Adapts FFmpeg's free functions, which take a pointer to the pointer and null it; here that nulls
// only the parameter.
template <typename Object, void (*kFree)(Object**)>
struct Free {
  void operator()(Object* object) const { kFree(&object); }
};

template <typename Object, void (*kFree)(Object**)>
using Owned = std::unique_ptr<Object, Free<Object, kFree>>;

using Input = Owned<AVFormatContext, avformat_close_input>;
using Decoder = Owned<AVCodecContext, avcodec_free_context>;
using Packet = Owned<AVPacket, av_packet_free>;

// Null when the file does not open. The "file:" prefix keeps a colon in the path from being read
// as a protocol.
Input Open(const std::string& path) {
  AVFormatContext* input = nullptr;
  avformat_open_input(&input, ("file:" + path).c_str(), nullptr, nullptr);
  return Input(input);
}

Decoder OpenDecoder(const AVCodecParameters& parameters) {
  const AVCodec* codec = avcodec_find_decoder(parameters.codec_id);
  Decoder decoder(avcodec_alloc_context3(codec));
  avcodec_parameters_to_context(decoder.get(), &parameters);
  return codec && avcodec_open2(decoder.get(), codec, nullptr) >= 0 ? std::move(decoder) : nullptr;
}

/// A null packet drains the decoder.
bool Decode(AVCodecContext& decoder, const AVPacket* packet, int& frames) {
  // One packet may give no frame or several, so frames are taken until the decoder wants more
  // input (EAGAIN) or is drained (EOF). Both are normal ends; other errors fail.
  const Owned<AVFrame, av_frame_free> frame(av_frame_alloc());
  int result = avcodec_send_packet(&decoder, packet);
  while (result >= 0 && (result = avcodec_receive_frame(&decoder, frame.get())) >= 0) {
    // A decoder can conceal damage and still return a frame, with the damage noted only in these
    // flags.
    if (frame->decode_error_flags != 0) return false;
    ++frames;
  }
  return result == AVERROR(EAGAIN) || result == AVERROR_EOF;
}

}  // namespace

testing::AssertionResult Plays(const std::string& path) {
  const auto failure = [&](const char* why) { return testing::AssertionFailure() << path << why; };
  const Input input = Open(path);
  if (!input || avformat_find_stream_info(input.get(), nullptr) < 0)
    return failure(" does not open");
  std::vector<Decoder> decoders;
  for (unsigned i = 0; i < input->nb_streams; ++i) {
    // One decoder a stream, in stream order, so that a packet's stream_index finds its decoder.
    decoders.push_back(OpenDecoder(*input->streams[i]->codecpar));
    if (!decoders.back()) return failure(" has a stream that no decoder takes");
  }

  int frames = 0;
  for (const Packet packet(av_packet_alloc()); av_read_frame(input.get(), packet.get()) >= 0;
       av_packet_unref(packet.get())) {
    if (!Decode(*decoders.at(packet->stream_index), packet.get(), frames))
      return failure(" has a bad packet");
  }
  // Decoders may hold frames back for reordering; those come out only now.
  for (const Decoder& decoder : decoders) {
    if (!Decode(*decoder, nullptr, frames)) return failure(" ends badly");
  }
  return frames > 0 ? testing::AssertionSuccess() : failure(" has no frame");
}

testing::AssertionResult HasPackets(const std::string& path) {
  const Input input = Open(path);
  const Packet packet(av_packet_alloc());
  if (input && av_read_frame(input.get(), packet.get()) >= 0) return testing::AssertionSuccess();
  return testing::AssertionFailure() << path << " has no packet";
}

}  // namespace tavrel::test
