/*
 * Runs frames through a yadif filter graph from the first interlaced one on, and queues the
 * results for Pop. Push builds the graph when it is first needed, Finish drains and drops it, and
 * frames that meet no graph go straight to the queue. A graph serves one size and pixel format, so
 * a change of either ends it before the new frame is taken.
 */
#include "media/decode/deinterlacer.h"

extern "C" {
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
}

#include <string>

#include "platform/clock.h"
#include "platform/log.h"

namespace tavrel {
namespace {

AVFilterContext* AddFilter(AVFilterGraph& graph, const char* name, const char* arguments) {
  AVFilterContext* filter = nullptr;
  avfilter_graph_create_filter(&filter, avfilter_get_by_name(name), name, arguments, nullptr,
                               &graph);
  return filter;
}

}  // namespace

void Deinterlacer::Push(FramePtr frame) {
  if (Size{frame->width, frame->height} != size_ || frame->format != format_) Finish();
  if (!graph_ && frame->interlaced_frame && !BuildGraph(*frame)) {
    LogWarning("Deinterlacing failed\n");
  }
  // Writing adds a reference and leaves the frame with its owner, so it can still be queued
  // unfiltered below if the graph refuses it.
  if (graph_ && av_buffersrc_write_frame(source_, frame.get()) >= 0) {
    CollectOutput();
  } else {
    // Frames still held by the graph must enter the queue before this later one.
    Finish();
    ready_.push_back(std::move(frame));
  }
}

void Deinterlacer::Finish() {
  // A null frame marks the end of the stream, which makes yadif release the frame it holds. The
  // graph takes nothing after that, hence the reset.
  if (graph_ && av_buffersrc_write_frame(source_, nullptr) >= 0) CollectOutput();
  graph_.reset();
}

FramePtr Deinterlacer::Pop() {
  if (ready_.empty()) return nullptr;
  FramePtr frame = std::move(ready_.front());
  ready_.pop_front();
  return frame;
}

bool Deinterlacer::BuildGraph(const AVFrame& frame) {
  using std::to_string;
  FilterGraphPtr graph(avfilter_graph_alloc());
  if (!graph) return false;
  graph->nb_threads = 1;
  size_ = {frame.width, frame.height};
  format_ = frame.format;
  const std::string shape = "video_size=" + to_string(size_.width) + "x" + to_string(size_.height) +
                            ":pix_fmt=" + to_string(format_) + ":time_base=1/" + to_string(kSecond);
  source_ = AddFilter(*graph, "buffer", shape.c_str());
  sink_ = AddFilter(*graph, "buffersink", nullptr);
  AVFilterContext* filter = AddFilter(*graph, "yadif", "mode=send_frame:deint=interlaced");
  if (!source_ || !filter || !sink_ || avfilter_link(source_, 0, filter, 0) < 0 ||
      avfilter_link(filter, 0, sink_, 0) < 0 || avfilter_graph_config(graph.get(), nullptr) < 0) {
    return false;
  }
  graph_ = std::move(graph);
  return true;
}

void Deinterlacer::CollectOutput() {
  for (FramePtr frame = NewFrame(); av_buffersink_get_frame(sink_, frame.get()) >= 0;
       frame = NewFrame()) {
    // The filter's output counts in half ticks of its input, so a frame pushed at 40000 comes out
    // as 80000 and is scaled back here.
    frame->pts = av_rescale_q(frame->pts, av_buffersink_get_time_base(sink_), kMicrosecondTimeBase);
    ready_.push_back(std::move(frame));
  }
}

}  // namespace tavrel
