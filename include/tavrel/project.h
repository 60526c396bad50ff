/*
 * Projects.
 *
 * A project is edited freely and built when it is next previewed, exported or snapshotted. While a
 * preview is live (playing or paused), every edit shows at once and the preview goes on as it was;
 * an edit that cannot be shown, such as one that names a missing file, fails and is taken back.
 */
#ifndef TAVREL_PROJECT_H
#define TAVREL_PROJECT_H

#include <tavrel/types.h>

/** A new, empty project: 640 x 360 at 24 frames a second, with stereo sound at 44,100 Hz. */
TAVREL_API TavrelProject* qvVEVirtualVideoCreate(void);

/**
 * Ends any preview and frees the project with all that it owns. Called from the project's own
 * finish callback, it fails with TAVREL_ERROR_BUSY.
 */
TAVREL_API int qvVEVirtualVideoDestory(TavrelProject* project);

/** The same as qvVEVirtualVideoDestory. */
TAVREL_API int qvVECloseMediaEditor(TavrelProject* project);

/**
 * Why an export failed. Values from 5 to 13, and the three from TAVREL_NOTIFY_BAD_ARGUMENT on, are
 * the TavrelErrorKind of that number.
 */
typedef enum TavrelNotifyCode {
  TAVREL_NOTIFY_INPUT_MISSING = 1,  /* With the path. */
  TAVREL_NOTIFY_INPUT_UNUSABLE = 2, /* With the path. */
  TAVREL_NOTIFY_OUTPUT_SETUP = 3,
  TAVREL_NOTIFY_OUT_OF_MEMORY = 4,
  TAVREL_NOTIFY_WRITE = TAVREL_ERROR_WRITE,
  TAVREL_NOTIFY_BAD_ARGUMENT = TAVREL_ERROR_BAD_ARGUMENT, /* Such as no output, or a bad shader. */
  TAVREL_NOTIFY_SHADER = TAVREL_ERROR_SHADER,             /* The library's own shaders. */
  TAVREL_NOTIFY_OPENGL = TAVREL_ERROR_OPENGL
} TavrelNotifyCode;

/**
 * Runs on the thread of qvVEEditMedia, just before that call returns its failure. `code` is a
 * TavrelNotifyCode; `path` is NULL unless the code comes with one.
 */
typedef void (*TavrelErrorCallback)(int code, const char* path);

TAVREL_API int qvVESetErrorNotifyCB(TavrelProject* project, TavrelErrorCallback callback);

/** The width over height of the picture that qvVESetPreviewWindowsHwnd fits into a window. */
TAVREL_API int qvVESetDisplayRatio(TavrelProject* project, float ratio);

/**
 * 1 when this machine's OpenGL will do, else 0. It needs no display. The first call also starts
 * loading the face tracker in the background; without it no face is reshaped.
 */
TAVREL_API int qvVECheckOpenGLEnv(void);

#define TAVREL_OPENGL_VERSION_SIZE 1024

/**
 * Copies OpenGL's version text into `version`, which has room for TAVREL_OPENGL_VERSION_SIZE bytes
 * or is NULL. 0 when there is no usable OpenGL.
 */
TAVREL_API int qvVEGetOpenGLVersion(char* version);

/**
 * The last failure that any thread of the process left, which is how a call that returned NULL
 * says why. `low` gets 65536 minus its kind and `high` a negative number; both get 0 when there is
 * none. Either may be NULL. An export or a preview starts by clearing it.
 */
TAVREL_API void qvVEGetLastErrorCode(int32_t* low, int32_t* high);

/** Does nothing and returns 1. */
TAVREL_API int qvVEEditInit(void* unused1, void* unused2);

/* The particle settings are only kept: neither preview nor export draws particles. */
TAVREL_API int qvVESetParticleImage(TavrelProject* project, const char* path);
TAVREL_API int qvVESetParticleSize(TavrelProject* project, int size);
TAVREL_API int qvVESetParticleLifeTime(TavrelProject* project, int life_time);
TAVREL_API int qvVESetParticleAngle(TavrelProject* project, int angle);
TAVREL_API int qvVEParticleAnimationStart(TavrelProject* project);
TAVREL_API int qvVEParticleAnimationEnd(TavrelProject* project);
TAVREL_API int qvVEParticleAnimationRemove(TavrelProject* project);
TAVREL_API int qvVEParticleAnimationSave(TavrelProject* project);

/** Does nothing and returns 1. */
TAVREL_API int qvVEParticleAnimationMove(TavrelProject* project, float x, float y);

#endif
