#pragma once

#include <atomic>
#include <memory>

#include "api/run/fresh_player.h"
#include "api/run/render_thread.h"
#include "tavrel/preview.h"
#include "waveout/wave_out.h"

namespace tavrel {

/// A project's window, sound device and callbacks for preview. The renderer and the device are
/// replaced only while the engine's threads are stopped.
struct PreviewState {
  std::unique_ptr<HostWindow> window;
  bool window_preview = false;  ///< The last run that was set up is a preview in the window.
  bool initialised = false;
  std::unique_ptr<RenderThread> preview_gl;
  std::unique_ptr<WaveOutCtx> wave_out;  ///< Null on a machine without sound.
  float volume = 1;

  TavrelFinishCallback play_finish_cb = nullptr;
  void* play_finish_user = nullptr;
  std::atomic<uint64_t> run = 0;  ///< Counts the starts.
  FreshPlayer fresh_player;
};

}  // namespace tavrel
