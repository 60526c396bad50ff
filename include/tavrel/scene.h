/*
 * Scenes: stretches of the timeline that hold clips.
 *
 * Scenes are stacked by kind, from the bottom: normal scenes, pictures-in-picture, overlays,
 * stickers, captions, whole-picture filters. Within a kind, and among the clips of a scene, what
 * was added later lies higher.
 */
#ifndef TAVREL_SCENE_H
#define TAVREL_SCENE_H

#include <tavrel/types.h>

/**
 * A normal scene from `start` up to `end` on the timeline, in no project yet. NULL when the start
 * is negative, or the end is not above 0 or lies before the start.
 */
TAVREL_API TavrelScene* qvVECreateScene(int64_t start, int64_t end);

/** The same for a picture-in-picture scene. */
TAVREL_API TavrelScene* qvVECreatePIPScene(int64_t start, int64_t end);

/** Hands the scene to the project. Adding it to the same project again does nothing. */
TAVREL_API int qvVEAddScene(TavrelProject* project, TavrelScene* scene);

/** Frees a scene of any kind with its clips, whether or not it is in a project. */
TAVREL_API int qvVEDeleteScene(TavrelScene* scene);
TAVREL_API int qvVERemoveScene(TavrelScene* scene);

/** Deletes all of the project's scenes but its captions. */
TAVREL_API int qvVEClearScenes(TavrelProject* project);
TAVREL_API int qvVERemoveAllScene(TavrelProject* project);

/** Moves a scene that is in a project. Its clips, their sound and its transitions move with it. */
TAVREL_API int qvVEUpdateSceneTimeline(TavrelScene* scene, int64_t start, int64_t end);

/* The next three return 1 for a NULL scene. */

/**
 * When `repeat` is not 0, the scene's clips start again after the last of them has ended. Sound
 * does so only for a lone clip that plays all through each round.
 */
TAVREL_API int qvVESetSceneRepeat(TavrelScene* scene, int repeat);

/** A `status` of 0 hides the scene's pictures; its sound plays on. Any other shows them again. */
TAVREL_API int qvVESetSceneStatus(TavrelScene* scene, int status);

/** Among pictures-in-picture, a higher level lies higher. A negative level is ignored. */
TAVREL_API int qvVESetPIPSceneLevel(TavrelProject* project, TavrelScene* scene, int level);

/**
 * A clip of a picture, video, animated GIF, PNG or WebP, or sound file, in no scene yet. Only a
 * scene frees a clip. A video shorter than 50 ms counts as a still picture.
 */
TAVREL_API TavrelClip* qvVESceneCreateMedia(const char* path);

/** Hands a clip that is in no scene to this one. */
TAVREL_API int qvVESceneAddMediaHandle(TavrelScene* scene, TavrelClip* clip);

/** Both of the above in one call. */
TAVREL_API TavrelClip* qvVESceneAddMedia(TavrelScene* scene, const char* path);

/** Frees a clip that is in a scene. */
TAVREL_API int qvVESceneDeleteMedia(TavrelClip* clip);
TAVREL_API int qvVESceneRemoveMedia(TavrelClip* clip);

/** Deletes all clips of the scene. */
TAVREL_API int qvVESceneClearMedia(TavrelScene* scene);
TAVREL_API int qvVESceneRemoveAllMedia(TavrelScene* scene);

#endif
