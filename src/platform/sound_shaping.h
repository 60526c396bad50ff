#pragma once

#include <functional>

#include "platform/sound_filter.h"

// The building blocks of the sound filter. Each makes a function that turns the samples of one
// channel, from -1 to 1, into new ones, one at a time and without delay.

namespace tavrel {

using SampleShaper = std::function<float(float)>;

SampleShaper LowPass(double hertz, int sample_rate);
SampleShaper HighPass(double hertz, int sample_rate);

/// Multiplies by a sine wave. A `depth` of 0.5 just reaches silence, and 1 is a ring modulator.
SampleShaper Modulator(double hertz, float depth, int sample_rate);

/// Amplifies by `gain`, and rounds off what would be loud.
SampleShaper Overdrive(float gain);

SampleShaper Echo(EchoParams params, int sample_rate);

/// Each `channel` gets a room of a slightly different size, which makes the sound wide.
SampleShaper Reverb(ReverbParams params, int channel, int sample_rate);

}  // namespace tavrel
