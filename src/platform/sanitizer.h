#pragma once

// Hand-overs of memory between threads whose order is kept by a library that is not built with
// ThreadSanitizer, whose locks and atomics it therefore cannot see. In other builds they are
// nothing.

#if defined(__SANITIZE_THREAD__)
extern "C" void __tsan_acquire(void* address);  // NOLINT(bugprone-reserved-identifier)
extern "C" void __tsan_release(void* address);  // NOLINT(bugprone-reserved-identifier)
#endif

namespace tavrel {

/// This thread is done with the memory at `address`; another takes it up after it.
inline void LetGoOf([[maybe_unused]] const void* address) {
#if defined(__SANITIZE_THREAD__)
  __tsan_release(const_cast<void*>(address));  // NOLINT(cppcoreguidelines-pro-type-const-cast)
#endif
}

/// This thread takes up the memory at `address`, which another let go of.
inline void TakeUp([[maybe_unused]] const void* address) {
#if defined(__SANITIZE_THREAD__)
  __tsan_acquire(const_cast<void*>(address));  // NOLINT(cppcoreguidelines-pro-type-const-cast)
#endif
}

}  // namespace tavrel
