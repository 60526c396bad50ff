#pragma once

#include <condition_variable>
#include <memory>
#include <optional>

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
  std::optional<int64_t> cue;  ///< The target of the last seek since anything was played.

  TavrelFinishCallback play_finish_cb = nullptr;
  void* play_finish_user = nullptr;
  bool in_finish_callback = false;
  std::condition_variable_any finish_callback_returned;  ///< On the project's lock.
  FreshPlayer fresh_player;
};

}  // namespace tavrel
