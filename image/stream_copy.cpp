#include "image/stream_copy.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {
constexpr std::size_t VectorBytes = 16;
constexpr std::size_t LineBytes = 64;
}  // namespace

#if defined(__SSE2__)

void CopyPastCache(std::uint8_t* to, const std::uint8_t* from, std::size_t bytes) {
    // The head up to the target's first aligned vector, then whole lines of
    // streaming stores, then what is left of a line, then the tail.
    const std::size_t misaligned = reinterpret_cast<std::uintptr_t>(to) % VectorBytes;
    std::size_t head = misaligned == 0 ? 0 : VectorBytes - misaligned;
    if (head > bytes) head = bytes;
    std::memcpy(to, from, head);
    std::size_t at = head;
    for (; at + LineBytes <= bytes; at += LineBytes) {
        const auto* source = reinterpret_cast<const __m128i*>(from + at);
        auto* target = reinterpret_cast<__m128i*>(to + at);
        const __m128i a = _mm_loadu_si128(source);
        const __m128i b = _mm_loadu_si128(source + 1);
        const __m128i c = _mm_loadu_si128(source + 2);
        const __m128i d = _mm_loadu_si128(source + 3);
        _mm_stream_si128(target, a);
        _mm_stream_si128(target + 1, b);
        _mm_stream_si128(target + 2, c);
        _mm_stream_si128(target + 3, d);
    }
    for (; at + VectorBytes <= bytes; at += VectorBytes)
        _mm_stream_si128(reinterpret_cast<__m128i*>(to + at),
                         _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + at)));
    std::memcpy(to + at, from + at, bytes - at);
}

void FinishCopiesPastCache() {
    _mm_sfence();
}

#else

// Without streaming stores: a plain copy, ordered as any other.
void CopyPastCache(std::uint8_t* to, const std::uint8_t* from, std::size_t bytes) {
    std::memcpy(to, from, bytes);
}

void FinishCopiesPastCache() {}

#endif
