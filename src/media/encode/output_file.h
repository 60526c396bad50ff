#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "platform/ffmpeg.h"
#include "platform/pending_file.h"

namespace tavrel {

/// The container that the path's extension names; null when there is none.
const AVOutputFormat* GuessContainer(const std::string& path);

/// False for numbered picture sequences, playlists and the like.
bool WritesOneFile(const AVOutputFormat& container);

/// One container file on its way to disk. Streams are added, then it is opened, given its header,
/// written and finished. Only Write may be called from several threads at once. Until Finish
/// succeeds, the file lives under a temporary name, and what was at its path stays as it was.
class OutputFile {
 public:
  /// Touches nothing on disk yet. Null when the container does not write one file.
  static std::unique_ptr<OutputFile> Create(const AVOutputFormat& container,
                                            const std::string& path);

  /// Discards a file that was not finished.
  ~OutputFile();

  /// These return the stream's index, or a failure.
  int AddStream(const AVCodecContext& encoder);
  int AddCopiedStream(const AVStream& source);

  /// Creates the file under its temporary name. BadArgument when the path leads to one of
  /// `inputs`; see PendingFile::Begin.
  int Open(const InputFiles& inputs);

  /// `fast_start` has Finish move the index to the front, where the container has one.
  int WriteHeader(bool fast_start);

  /// Interleaves the packet, whose times are in `time_base`, into the file and leaves it blank. A
  /// stream that is more than a few seconds ahead is written without waiting for the others.
  int Write(int stream_index, AVPacket& packet, AVRational time_base);

  /// Writes what is still held back and the trailer, closes the file and puts it at its path. A
  /// failure discards it.
  int Finish();

  /// The unit of the stream's times in the file; known once the header is written.
  AVRational TimeBase(int stream_index) const;

 private:
  OutputFile() = default;

  std::string path_;
  Owner<AVFormatContext, avformat_free_context> context_;
  PendingFile pending_;
  std::mutex write_mutex_;
};

}  // namespace tavrel
