/* Plays a slideshow in a window, round and round. Space pauses, the arrow keys seek, Q quits. */
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <stdio.h>
#include <stdlib.h>

#include "timeline.h"

#define SEEK_STEP (2 * SECOND)

static Window open_window(Display* display) {
  const unsigned long black = BlackPixel(display, DefaultScreen(display));
  const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, FRAME_WIDTH,
                                            FRAME_HEIGHT, 0, black, black);
  Atom close_request = XInternAtom(display, "WM_DELETE_WINDOW", False);
  XSetWMProtocols(display, window, &close_request, 1);
  XStoreName(display, window, "Tavrel preview");
  XSelectInput(display, window, KeyPressMask | ExposureMask | StructureNotifyMask);
  XMapWindow(display, window);
  /* The library draws over a connection of its own, so the server must know the window first. */
  XSync(display, False);
  return window;
}

/* Runs on a thread of the library. */
static void play_again(void* project) { succeeded(qvVEPreview(project), "Playing again"); }

static int start_preview(TavrelProject* project, Window window) {
  CHECK(qvVESetPreviewWindowsHwnd(project, window));
  CHECK(qvVESetPreviewPlayFinishCallback(project, play_again, project));
  CHECK(qvVEPreviewInit(project));
  CHECK(qvVEPreview(project));
  return 1;
}

static int seek_by(TavrelProject* project, int64_t step) {
  const int64_t time = qvVEGetCurrentPlaybackTime(project) + step;
  return qvVEPreviewSeek(project, time > 0 ? time : 0);
}

/* Returns 1 when the user has had enough. */
static int handle_events(TavrelProject* project, Display* display) {
  int paused = 0;
  for (;;) {
    XEvent event;
    XNextEvent(display, &event);
    if (event.type == ClientMessage || event.type == DestroyNotify) return 1;
    if (event.type == Expose && event.xexpose.count == 0 && paused) {
      CHECK(qvVEPreviewRefresh(project));
    }
    if (event.type != KeyPress) continue;

    switch (XLookupKeysym(&event.xkey, 0)) {
      case XK_space:
        paused = !paused;
        CHECK(paused ? qvVEPreviewPause(project) : qvVEPreviewConintue(project));
        break;
      case XK_Left:
        CHECK(seek_by(project, -SEEK_STEP));
        break;
      case XK_Right:
        CHECK(seek_by(project, SEEK_STEP));
        break;
      case XK_q:
      case XK_Escape:
        return 1;
    }
  }
}

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "Usage: preview FILE...\n");
    return EXIT_FAILURE;
  }
  Display* display = XOpenDisplay(NULL);
  if (!display) {
    fprintf(stderr, "Cannot open the display\n");
    return EXIT_FAILURE;
  }

  TavrelProject* project = qvVEVirtualVideoCreate();
  if (!created(project, "a project")) return EXIT_FAILURE;
  const int done = build_timeline(project, argv + 1, argc - 1) &&
                   start_preview(project, open_window(display)) && handle_events(project, display);
  /* This ends the preview, so it comes before the window goes. */
  const int closed = succeeded(qvVEVirtualVideoDestory(project), "Closing");
  XCloseDisplay(display);
  return done && closed ? EXIT_SUCCESS : EXIT_FAILURE;
}
