/* The slideshow that both examples show. */
#ifndef TIMELINE_H
#define TIMELINE_H

#include <tavrel/tavrel.h>

#define SECOND INT64_C(1000000)
#define FRAME_WIDTH 1280
#define FRAME_HEIGHT 720

/* These leave the calling function with 0, and say why, when a call fails or gives no handle. */
#define CHECK(call) \
  if (!succeeded((call), #call)) return 0
#define CHECK_HANDLE(handle, name) \
  if (!created((handle), (name))) return 0

int succeeded(int result, const char* call);
int created(const void* handle, const char* name);

/* Shows the pictures and videos among `paths` in turn, to the music among them. 0 on failure. */
int build_timeline(TavrelProject* project, char** paths, int count);

#endif
