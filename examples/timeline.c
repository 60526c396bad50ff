#include "timeline.h"

#include <stdio.h>

/* The build defines EFFECTS_DIR as the path of the folder "effects" beside this file. */
#define EFFECT(name) (EFFECTS_DIR "/" name)

#define SLIDE_TIME (4 * SECOND) /* Of a picture; a shorter video repeats to fill it. */
#define FADE_TIME SECOND        /* Of transitions and fades. */

typedef struct File {
  const char* path;
  int64_t duration;
  VEVideoInfo video; /* Zero for music. */
} File;

typedef struct Slide {
  File file;
  TavrelScene* scene;
  TavrelClip* clip;
  int64_t start, end;
} Slide;

int succeeded(int result, const char* call) {
  if (result >= 0) return 1;
  fprintf(stderr, "%s failed with TavrelErrorKind %d\n", call, TAVREL_ERROR_KIND(result));
  return 0;
}

int created(const void* handle, const char* name) {
  if (!handle) fprintf(stderr, "Cannot add %s\n", name);
  return handle != NULL;
}

static int probe(const char* path, File* file) {
  file->path = path;
  if (qvVEGetMediaInfo(path, &file->duration, NULL, &file->video) == 1) return 1;
  fprintf(stderr, "%s is missing, or is no picture, video or music\n", path);
  return 0;
}

static int is_music(const File* file) { return file->video.width == 0; }

static int add_slide(TavrelProject* project, Slide* slide) {
  const File* file = &slide->file;
  const int64_t length = file->duration > SLIDE_TIME ? file->duration : SLIDE_TIME;
  const int is_landscape = file->video.width > file->video.height;

  slide->end = slide->start + length;
  slide->scene = qvVECreateScene(slide->start, slide->end);
  CHECK_HANDLE(slide->scene, "a scene");
  CHECK(qvVEAddScene(project, slide->scene));
  slide->clip = qvVESceneAddMedia(slide->scene, file->path);
  CHECK_HANDLE(slide->clip, file->path);
  CHECK(qvVESetMediaTimeLine(slide->clip, 0, length));
  CHECK(qvVESetMediaRepeat(slide->clip, file->duration < length));
  CHECK(qvVESetMediaDisplayMode(slide->clip,
                                is_landscape ? TAVREL_DISPLAY_FILL : TAVREL_DISPLAY_FIT_OVER_BLUR));
  return 1;
}

/* Leads out of `scene`. The two kinds of transition take turns. */
static int add_transition(TavrelProject* project, TavrelScene* scene, int number) {
  if (number % 2) {
    CHECK(qvVESetSceneTransitionWithGrayImage(project, scene, EFFECT("wipe.jpg"), FADE_TIME));
  } else {
    CHECK(qvVESetSceneTransitionWithShader(project, scene, EFFECT("push.frag"), FADE_TIME));
  }
  return 1;
}

/* A caption is a picture: an editor would render its user's text into one. */
static int add_title(TavrelProject* project) {
  TavrelClip* caption = qvVECreateCaption(project, EFFECT("title.png"), SECOND / 4,
                                          SLIDE_TIME - FADE_TIME, 0.2f, 0.08f, 0.8f, 0.38f);
  CHECK_HANDLE(caption, "the title");
  CHECK(qvVESetCaptionFadeTime(project, caption, FADE_TIME / 2, FADE_TIME / 2));
  CHECK(qvVEAddCaption(project, NULL, caption));
  return 1;
}

/* Shows a file small and silent in the top right corner. */
static int add_inset(TavrelProject* project, const char* path, int64_t start, int64_t end) {
  TavrelScene* scene = qvVECreatePIPScene(start, end);
  CHECK_HANDLE(scene, "a picture-in-picture");
  CHECK(qvVEAddScene(project, scene));
  TavrelClip* clip = qvVESceneAddMedia(scene, path);
  CHECK_HANDLE(clip, path);
  CHECK(qvVESetMediaRepeat(clip, 1));
  CHECK(qvVESetMediaMute(clip));
  CHECK(qvVESetMediaShowRect(clip, 0.64f, 0.07f, 0.96f, 0.39f));
  CHECK(qvVESetMediaViewFadeTime(clip, FADE_TIME / 2, FADE_TIME));
  return 1;
}

/* Plays the music files one after another, up to `end`. */
static int add_music(TavrelProject* project, char** paths, int count, int64_t end) {
  int64_t start = 0;
  for (int i = 0; i < count && start < end; ++i) {
    File file;
    if (!probe(paths[i], &file)) return 0;
    if (!is_music(&file)) continue;

    const int64_t stop = start + file.duration < end ? start + file.duration : end;
    TavrelAudioTrack* track = qvVEAddAudioMedia(project, file.path, 0.8, 0, 0, start, stop);
    CHECK_HANDLE(track, file.path);
    CHECK(qvVESetAudioMediaFadeTime(track, 0, FADE_TIME));
    start = stop;
  }
  return 1;
}

int build_timeline(TavrelProject* project, char** paths, int count) {
  Slide first = {0}, last = {0};
  int slides = 0;
  for (int i = 0; i < count; ++i) {
    /* Each scene overlaps the one before by the length of the transition. */
    Slide slide = {.start = slides ? last.end - FADE_TIME : 0};
    if (!probe(paths[i], &slide.file)) return 0;
    if (is_music(&slide.file)) continue;

    if (!add_slide(project, &slide)) return 0;
    if (slides && !add_transition(project, last.scene, slides)) return 0;
    if (!slides++) first = slide;
    last = slide;
  }
  if (!slides) {
    fprintf(stderr, "A slideshow needs at least one picture or video\n");
    return 0;
  }

  CHECK(qvVESetFrameSize(project, FRAME_WIDTH, FRAME_HEIGHT));
  CHECK(qvVESetFPS(project, 30));
  CHECK(qvVESetMediaViewFadeTime(last.clip, 0, FADE_TIME));
  TavrelScene* filter = qvVEAddFilter(project, EFFECT("vignette.json"), 0, last.end);
  CHECK_HANDLE(filter, "the filter");
  /* The last slide looks back at the first. */
  if (slides > 1 && !add_inset(project, first.file.path, last.start + FADE_TIME, last.end))
    return 0;
  return add_title(project) && add_music(project, paths, count, last.end);
}
