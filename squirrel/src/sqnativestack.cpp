#include "sqnativestack.h"

#include <pthread.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace {

#if defined(__SANITIZE_ADDRESS__)
#define SQ_BIG_FRAMES 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SQ_BIG_FRAMES 1
#endif
#endif

// A sanitizer build's frames are several times larger.
#ifdef SQ_BIG_FRAMES
constexpr std::size_t kMargin = std::size_t(3) << 20;
#else
constexpr std::size_t kMargin = std::size_t(1) << 20;
#endif

// The lowest frame address a new level may start at (stacks grow down); 0 when the thread's stack
// could not be found out, and then nothing is guarded. The error handler keeps half the margin.
std::uintptr_t lowestLevelAddress(bool errorHandler) {
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) != 0) return 0;
    void *base = nullptr;
    std::size_t size = 0;
    int got = pthread_attr_getstack(&attr, &base, &size);
    pthread_attr_destroy(&attr);
    if (got != 0 || !base) return 0;
    // A small stack (a worker thread's) keeps a quarter of itself instead.
    std::size_t keep = std::min(kMargin, size / 4);
    return reinterpret_cast<std::uintptr_t>(base) + (errorHandler ? keep / 2 : keep);
}

}  // namespace

bool sqNativeStackLow() {
    thread_local const std::uintptr_t lowest = lowestLevelAddress(false);
    return reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0)) < lowest;
}

bool sqNativeStackLowForErrorHandler() {
    thread_local const std::uintptr_t lowest = lowestLevelAddress(true);
    return reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0)) < lowest;
}
