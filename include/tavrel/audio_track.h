/* Background audio tracks: music and dubbing beside the sound of the clips. */
#ifndef TAVREL_AUDIO_TRACK_H
#define TAVREL_AUDIO_TRACK_H

#include <tavrel/sound_effects.h>
#include <tavrel/types.h>

/**
 * Plays the sound of a file from `timeline_start` up to `timeline_end`; with an end of 0, for as
 * long as the rest of the timeline lasts. A cut with an end starts again to fill that time; one
 * without plays the file once, from the cut start to the file's end. A cut whose end equals its
 * start has no end, and a cut start that lies after a cut end other than 0 becomes 0. A media
 * file without sound adds nothing.
 */
TAVREL_API TavrelAudioTrack* qvVEAddAudioMedia(TavrelProject* project, const char* path,
                                               double volume, int64_t cut_start, int64_t cut_end,
                                               int64_t timeline_start, int64_t timeline_end);

/** For a track that has been previewed or exported, 0 to 0 takes it off the timeline. */
TAVREL_API int qvVESetAudioMediaTimeline(TavrelAudioTrack* track, int64_t start, int64_t end);
TAVREL_API int qvVESetAudioMediaCutTime(TavrelAudioTrack* track, int64_t start, int64_t end);

/** From 0 to 1000; 1 leaves the sound as it is. The mix is limited, and never wraps. */
TAVREL_API int qvVESetAudioMediaVolFactor(TavrelAudioTrack* track, double volume);
TAVREL_API int qvVESetAudioMediaFadeTime(TavrelAudioTrack* track, int64_t fade_in,
                                         int64_t fade_out);

/** From 0.1 to 100, at unchanged pitch. A speed of 0 or less is ignored. */
TAVREL_API int qvVESetAudioMediaPlaySpeed(TavrelAudioTrack* track, double speed);

/** A TavrelVoice. */
TAVREL_API int qvVESetAudioMediaEffect(TavrelAudioTrack* track, int voice);

/** A TavrelNoiseSuppression. */
TAVREL_API int qvVESetAudioMediaNsLevel(TavrelAudioTrack* track, int level);

TAVREL_API int qvVEDeleteAudioMedia(TavrelAudioTrack* track);
TAVREL_API int qvVERemoveAudioMedia(TavrelAudioTrack* track);

/** Deletes every track. Returns 0 in place of 1 when none had been previewed or exported. */
TAVREL_API int qvVEClearAudioMedias(TavrelProject* project);
TAVREL_API int qvVERemoveAllAudioMedias(TavrelProject* project);

#endif
