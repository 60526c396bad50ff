/* The sound effects and noise-suppression levels of audio tracks and clips. */
#ifndef TAVREL_SOUND_EFFECTS_H
#define TAVREL_SOUND_EFFECTS_H

/**
 * Sound effects. None changes the length of the sound: echoes and reverberation ring on only as far
 * as the sound's place on the timeline reaches. Any other number leaves the sound as it is.
 */
typedef enum TavrelVoice {
  TAVREL_VOICE_NONE = 0,
  TAVREL_VOICE_DEEP = 1,        /* Four semitones lower. */
  TAVREL_VOICE_GIANT = 2,       /* Nine semitones lower, in a large room. */
  TAVREL_VOICE_HIGH = 3,        /* Four semitones higher. */
  TAVREL_VOICE_CHILD = 4,       /* Seven semitones higher. */
  TAVREL_VOICE_CHIPMUNK = 5,    /* An octave higher. */
  TAVREL_VOICE_ROBOT = 6,       /* Buzzing and metallic. */
  TAVREL_VOICE_ALIEN = 7,       /* Higher, with overtones that do not belong. */
  TAVREL_VOICE_TELEPHONE = 8,   /* Only 300 to 3400 Hz. */
  TAVREL_VOICE_MEGAPHONE = 9,   /* Thin and overdriven. */
  TAVREL_VOICE_UNDERWATER = 10, /* Muffled and swaying. */
  TAVREL_VOICE_TREMBLING = 11,  /* Swells and fades seven times a second. */
  TAVREL_VOICE_ECHO = 12,       /* Repeats every 0.2 s, and soon dies away. */
  TAVREL_VOICE_CANYON = 13,     /* Repeats every 0.5 s, for a long time. */
  TAVREL_VOICE_ROOM = 14,       /* Short reverberation. */
  TAVREL_VOICE_HALL = 15        /* Long reverberation. */
} TavrelVoice;

/**
 * How hard steady background noise is suppressed. The suppressor is made for speech: it cleans each
 * channel on its own over the full band, lowers what lies above 8 kHz by one gain for all of it,
 * and takes a second or two to learn the noise. A higher number counts as the highest level.
 */
typedef enum TavrelNoiseSuppression {
  TAVREL_NOISE_SUPPRESSION_OFF = 0,
  TAVREL_NOISE_SUPPRESSION_LOW = 1,
  TAVREL_NOISE_SUPPRESSION_MODERATE = 2,
  TAVREL_NOISE_SUPPRESSION_HIGH = 3,
  TAVREL_NOISE_SUPPRESSION_VERY_HIGH = 4
} TavrelNoiseSuppression;

#endif
