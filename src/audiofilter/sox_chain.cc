/*
 * Runs sound through SoX effects between two functions of the caller. RunSoxChain starts SoX, has
 * buildEffectChain line up the input end, the commands from SoxCommandsFor and the output end, and
 * then lets SoX pull samples through on the calling thread. The chain keeps only a pointer to the
 * SoxEnds, which must outlive it.
 */
#include "audiofilter/sox_chain.h"

#include <sox.h>

#include <clocale>
#include <cstdlib>
#include <mutex>

#include "platform/owner.h"

namespace tavrel {
namespace {

using ChainPtr = Owner<sox_effects_chain_t, sox_delete_effects_chain>;

constexpr unsigned kSampleBits = 32;
constexpr sox_encodinginfo_t kEncoding = {.encoding = SOX_ENCODING_SIGN2,
                                          .bits_per_sample = kSampleBits};

// SoX is never shut down: any processor may still need it. Its messages would go to the host's
// standard error.
bool StartSox() {
  // Runs once per process, even when threads race to it. A failure is remembered, and every later
  // call returns false.
  static const bool started = [] {
    sox_get_globals()->verbosity = 0;
    return sox_init() == SOX_SUCCESS;
  }();
  return started;
}

// SoX parses numbers with the C library, to which the host may have given a decimal comma.
class PlainLocale {
 public:
  ~PlainLocale() {
    // The old locale goes back before the plain one is freed, since a locale in use must not be
    // freed. Both affect this thread alone.
    uselocale(previous_);
    if (plain_) freelocale(plain_);
  }

 private:
  // Must be declared before previous_, whose initialiser uses it. If it is null, uselocale changes
  // nothing.
  locale_t plain_ = newlocale(LC_ALL_MASK, "C", nullptr);
  locale_t previous_ = uselocale(plain_);
};

// The private data of both ends is a single pointer. The reference lets AddEnd set it and the
// callbacks read it.
const SoxEnds*& EndsOf(sox_effect_t& effect) { return *static_cast<const SoxEnds**>(effect.priv); }

// Offers whole frames only: room for 4097 samples in stereo is passed on as 4096.
int DrainInput(sox_effect_t* effect, sox_sample_t* samples, size_t* count) {
  *count = EndsOf(*effect)->input({samples, *count - *count % effect->out_signal.channels});
  return *count > 0 ? SOX_SUCCESS : SOX_EOF;
}

// Leaves `count` alone, which tells SoX that all samples were consumed, and passes nothing on, as
// no effect follows.
int FlowOutput(sox_effect_t* effect, const sox_sample_t* samples, sox_sample_t* /*passed_on*/,
               size_t* count, size_t* passed_count) {
  *passed_count = 0;
  return EndsOf(*effect)->output({samples, *count}) ? SOX_SUCCESS : SOX_EOF;
}

// With SOX_EFF_MCHAN one instance gets all channels interleaved; without it SoX would run one for
// each channel.
constexpr sox_effect_handler_t kInput = {
    .name = "input", .flags = SOX_EFF_MCHAN, .drain = DrainInput, .priv_size = sizeof(SoxEnds*)};
constexpr sox_effect_handler_t kOutput = {
    .name = "output", .flags = SOX_EFF_MCHAN, .flow = FlowOutput, .priv_size = sizeof(SoxEnds*)};

class ChainBuilder {
 public:
  ChainBuilder(sox_effects_chain_t& chain, const SoxSettings& settings)
      : chain_(chain),
        stream_{settings.sample_rate, static_cast<unsigned>(settings.channels), kSampleBits,
                SOX_UNKNOWN_LEN, nullptr} {}

  bool AddEnd(const sox_effect_handler_t& handler, const SoxEnds& ends) {
    sox_effect_t* effect = sox_create_effect(&handler);
    EndsOf(*effect) = &ends;
    return Add(effect, true);
  }

  // Takes a copy, because SoX wants writable arguments and may change them while parsing.
  bool AddCommand(SoxCommand command) {
    const sox_effect_handler_t* handler = sox_find_effect(command.name.c_str());
    if (!handler) return false;
    std::vector<char*> arguments;
    arguments.reserve(command.arguments.size());
    for (std::string& argument : command.arguments) arguments.push_back(argument.data());
    sox_effect_t* effect = sox_create_effect(handler);
    const int count = static_cast<int>(arguments.size());
    return Add(effect, sox_effect_options(effect, count, arguments.data()) == SOX_SUCCESS);
  }

 private:
  // The chain copies the record, and takes over its private data only on success.
  bool Add(sox_effect_t* effect, bool usable) {
    // SoX updates signal_ to what this effect puts out, and the next effect takes that as its
    // input.
    const bool added = usable && sox_add_effect(&chain_, effect, &signal_, &stream_) == SOX_SUCCESS;
    if (!added) {
      effect->handler.kill(effect);
      free(effect->priv);
    }
    free(effect);
    return added;
  }

  sox_effects_chain_t& chain_;
  const sox_signalinfo_t stream_;
  sox_signalinfo_t signal_ = stream_;  // What leaves the last effect so far.
};

ChainPtr buildEffectChain(const SoxSettings& settings, const SoxEnds& ends) {
  // Some effects parse their arguments with strtok.
  static std::mutex mutex;
  // Covers the building alone, so that chains of several processors can run side by side.
  const std::lock_guard lock(mutex);
  const PlainLocale locale;

  ChainPtr chain(sox_create_effects_chain(&kEncoding, &kEncoding));
  ChainBuilder builder(*chain, settings);
  if (!builder.AddEnd(kInput, ends)) return nullptr;
  for (const SoxCommand& command : SoxCommandsFor(settings)) {
    // A refused essential command also drops those after it: when a custom effect fails, its
    // reverb is left out and the sound passes unchanged.
    if (!builder.AddCommand(command) && command.essential) break;
  }
  return builder.AddEnd(kOutput, ends) ? std::move(chain) : nullptr;
}

}  // namespace

bool RunSoxChain(const SoxSettings& settings, const SoxEnds& ends) {
  const ChainPtr chain = StartSox() ? buildEffectChain(settings, ends) : nullptr;
  if (!chain) return false;
  sox_flow_effects(chain.get(), nullptr, nullptr);
  return true;
}

}  // namespace tavrel
