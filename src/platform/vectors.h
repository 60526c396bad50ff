#pragma once

namespace tavrel {

/// Which vectors a conversion may use. Every choice gives the same result.
enum class Vectors { Widest, Portable };

/// Whether a conversion that may use `vectors` runs on AVX2. The choice is made at the first call
/// rather than by the loader, whose early resolvers the sanitizers' runtimes do not survive.
inline bool UsesWideVectors(Vectors vectors) {
#if defined(__x86_64__)
  static const bool has = __builtin_cpu_supports("avx2") != 0;
  return vectors == Vectors::Widest && has;
#else
  return false;
#endif
}

}  // namespace tavrel
