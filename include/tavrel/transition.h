/*
 * Transitions. One is set on a normal scene and leads into the normal scene that follows it.
 *
 * It is shortened to the time that the two scenes have for it, and the sound of their clips fades
 * with it. While a preview plays, a transition cannot be set; pause first.
 */
#ifndef TAVREL_TRANSITION_H
#define TAVREL_TRANSITION_H

#include <tavrel/types.h>

typedef enum TavrelTransitionMode {
  TAVREL_TRANSITION_NONE = 0,
  /* The later scene starts inside the last `duration` of the earlier, and both keep moving. */
  TAVREL_TRANSITION_OVERLAP = 1,
  /*
   * In the other modes the scenes abut, to within 100 ms. Before the cut the later scene stands at
   * its first picture; after it the earlier scene stands at its last.
   */
  TAVREL_TRANSITION_BEFORE_CUT = 2,
  TAVREL_TRANSITION_ACROSS_CUT = 3,
  TAVREL_TRANSITION_AFTER_CUT = 4
} TavrelTransitionMode;

/** `mode` is a TavrelTransitionMode. Returns 1 and does nothing for a NULL project or scene. */
TAVREL_API int qvVESetSceneTransitionMode(TavrelProject* project, TavrelScene* scene, int mode);

/**
 * A wipe: the later scene appears first where the grey picture, a ".jpg" or ".jpeg" file, is
 * darkest; in TAVREL_TRANSITION_OVERLAP, a ".zolp" mask may take its place. A path with any other
 * extension is refused. A scene that is in a project and has no mode gets
 * TAVREL_TRANSITION_OVERLAP. Returns 1 and does nothing for a NULL project, scene or path, or an
 * empty path.
 */
TAVREL_API int qvVESetSceneTransitionWithGrayImage(TavrelProject* project, TavrelScene* scene,
                                                   const char* path, int64_t duration);

/**
 * The same, drawn by a fragment shader or a ".json" definition (see docs/filters.md). The duration
 * must be above 0. A shader that does not compile fails the export as a bad argument.
 */
TAVREL_API int qvVESetSceneTransitionWithShader(TavrelProject* project, TavrelScene* scene,
                                                const char* path, int64_t duration);

/** Removes the scene's transition, and its mode unless that is TAVREL_TRANSITION_OVERLAP. */
TAVREL_API int qvVEDeleteSceneTransition(TavrelProject* project, TavrelScene* scene);

/** Does nothing and returns 0. */
TAVREL_API int qvVESetSceneTransition(TavrelProject* project, TavrelScene* scene, int type,
                                      const char* path, int64_t duration);

#endif
