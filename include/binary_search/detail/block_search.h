#pragma once

// The search inside one block of StaticIndex: how many of the block's sorted elements lie
// before a value, in each form, the public choice among them (BlockSearch) and the processor's
// detection. Every form answers alike; which one runs is a template argument or a run-time test
// of the processor, never a compile flag, so that objects built with different flags agree on
// every name.

#include <binary_search/detail/cxx20.h>
#include <binary_search/detail/keys.h>

#ifdef BINARY_SEARCH_HAS_CXX20
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
// NOLINTNEXTLINE(cppcoreguidelines-macro-usage): tested by #if
#define BINARY_SEARCH_HAS_X86_VECTORS 1
#else
// NOLINTNEXTLINE(cppcoreguidelines-macro-usage): tested by #if
#define BINARY_SEARCH_HAS_X86_VECTORS 0
#endif

namespace binsearch::detail {

// The size of the blocks that the index reads: one cache line on the processors measured.
inline constexpr std::size_t kBlockBytes = 64;

// Returns how many of the kBlockBytes / sizeof(T) elements at `block` lie before `value` by
// `Th::before`: the plain loop, which any compiler takes.
template <class Th, class T>
[[nodiscard]] std::size_t countBelowPlain(const T* block, T value) noexcept {
  std::uint32_t count = 0;
  for (std::size_t i = 0; i < kBlockBytes / sizeof(T); ++i) {
    count += static_cast<std::uint32_t>(Th::before(block[i], value));
  }
  return count;
}

// The same count through the vector extensions of g++ and clang++: the block in 16-byte vectors
// (SSE2's width, x86-64's baseline), compared whole. Read from objdump -d at -O2 over int32,
// uint32, int64 and double, g++ vectorized the plain loop for the two 4-byte integers and
// clang++ for none of them, while this form was a few vector compares and adds for each type
// read (those, float and int8) under both.
#if defined(__GNUC__)
inline constexpr bool kHasVectors = true;

template <class T>
struct VectorOf;
// NOLINTNEXTLINE(cppcoreguidelines-macro-usage): one specialization per type
#define BINARY_SEARCH_DETAIL_VECTOR(T)               \
  template <>                                        \
  struct VectorOf<T> {                               \
    typedef T type __attribute__((vector_size(16))); \
  };
BINARY_SEARCH_DETAIL_VECTOR(signed char)
BINARY_SEARCH_DETAIL_VECTOR(short)
BINARY_SEARCH_DETAIL_VECTOR(int)
BINARY_SEARCH_DETAIL_VECTOR(long)
BINARY_SEARCH_DETAIL_VECTOR(long long)
BINARY_SEARCH_DETAIL_VECTOR(unsigned char)
BINARY_SEARCH_DETAIL_VECTOR(unsigned short)
BINARY_SEARCH_DETAIL_VECTOR(unsigned int)
BINARY_SEARCH_DETAIL_VECTOR(unsigned long)
BINARY_SEARCH_DETAIL_VECTOR(unsigned long long)
BINARY_SEARCH_DETAIL_VECTOR(float)
BINARY_SEARCH_DETAIL_VECTOR(double)
#undef BINARY_SEARCH_DETAIL_VECTOR

// (Inlined by force: g++ called it, once per level, where it is the whole of a level's work.)
template <class Th, class T>
[[nodiscard, gnu::always_inline]] inline std::size_t countBelowVector(const T* block,
                                                                      T value) noexcept {
  using Vector = typename VectorOf<T>::type;
  constexpr std::size_t kLanes = sizeof(Vector) / sizeof(T);
  // Every lane `value` (a -0.0 becomes +0.0, which compares alike).
  const Vector splat = Vector{} + value;
  Vector chunk;
  std::memcpy(&chunk, block, sizeof(Vector));
  // -1 in each lane before `value`, else 0.
  const auto lanesBefore = [&splat](Vector lanes) {
    if constexpr (Th::kOrEqual) {
      return lanes <= splat;
    } else {
      return lanes < splat;
    }
  };
  auto below = lanesBefore(chunk);
  for (std::size_t first = kLanes; first < kBlockBytes / sizeof(T); first += kLanes) {
    std::memcpy(&chunk, block + first, sizeof(Vector));
    below += lanesBefore(chunk);
  }
  std::int64_t count = 0;
  for (std::size_t lane = 0; lane < kLanes; ++lane) {
    count -= below[lane];
  }
  return static_cast<std::size_t>(count);
}
#else
inline constexpr bool kHasVectors = false;
#endif

#if BINARY_SEARCH_HAS_X86_VECTORS
// The x86 forms compare the block whole and turn the comparisons into a bit mask (a movemask):
// one bit, or sizeof(T) bits, per element, set where the element lies before the value. The
// block is sorted, so the set bits are the lowest ones and the count is the mask's trailing
// ones, found by a trailing zero count, which x86-64's baseline has, where a population count
// needs -mpopcnt. Over a block that is not sorted the count is still at most the block's size.

// Returns the number of trailing ones of `mask`, whose bits from `kBits` up are clear, without
// the branch that a count of all ones would cost (a trailing zero count of 0 is undefined in
// the instructions of x86-64's baseline). Below 64 bits, bit kBits of ~mask is a zero to find:
// a not and a count. At 64 the top bit of `mask >> 1` is clear, so it has a zero to find.
template <std::size_t kBits>
[[nodiscard, gnu::always_inline]] inline std::size_t trailingOnes(std::uint64_t mask) noexcept {
  if constexpr (kBits < 64) {
    return static_cast<std::size_t>(std::countr_zero(~mask | (std::uint64_t{1} << kBits)));
  } else {
    return static_cast<std::size_t>(std::countr_one(mask >> 1U)) + (mask & 1U);
  }
}

// Returns `value` biased so that a signed comparison orders T's values: unsigned integers have
// their top bit flipped, other types are left alone.
template <class T>
[[nodiscard, gnu::always_inline]] inline T biased(T value) noexcept {
  if constexpr (std::is_unsigned_v<T>) {
    return static_cast<T>(value ^ (T{1} << (sizeof(T) * 8 - 1)));
  } else {
    return value;
  }
}

// Returns -1 in each 16-byte lane of T where `lanes` lies before `splat` by Th::before; `lanes`
// and `splat` of integers are biased.
template <class Th, class T>
[[nodiscard, gnu::always_inline]] inline __m128i beforeSse2(__m128i lanes, __m128i splat) noexcept {
  if constexpr (std::is_same_v<T, float>) {
    return _mm_castps_si128(Th::kOrEqual
                                ? _mm_cmple_ps(_mm_castsi128_ps(lanes), _mm_castsi128_ps(splat))
                                : _mm_cmplt_ps(_mm_castsi128_ps(lanes), _mm_castsi128_ps(splat)));
  } else if constexpr (std::is_same_v<T, double>) {
    return _mm_castpd_si128(Th::kOrEqual
                                ? _mm_cmple_pd(_mm_castsi128_pd(lanes), _mm_castsi128_pd(splat))
                                : _mm_cmplt_pd(_mm_castsi128_pd(lanes), _mm_castsi128_pd(splat)));
  } else {
    // a < b, or a <= b as !(b < a).
    const auto less = [](__m128i a, __m128i b) {
      if constexpr (sizeof(T) == 1) {
        return _mm_cmpgt_epi8(b, a);
      } else if constexpr (sizeof(T) == 2) {
        return _mm_cmpgt_epi16(b, a);
      } else {
        static_assert(sizeof(T) == 4, "64-bit integers are counted one by one");
        return _mm_cmpgt_epi32(b, a);
      }
    };
    if constexpr (Th::kOrEqual) {
      return _mm_xor_si128(less(splat, lanes), _mm_set1_epi8(-1));
    } else {
      return less(lanes, splat);
    }
  }
}

// Returns a vector of T's lanes, each `value`.
template <class T>
[[nodiscard, gnu::always_inline]] inline __m128i splatSse2(T value) noexcept {
  if constexpr (sizeof(T) == 1) {
    return _mm_set1_epi8(std::bit_cast<char>(value));
  } else if constexpr (sizeof(T) == 2) {
    return _mm_set1_epi16(std::bit_cast<short>(value));
  } else if constexpr (sizeof(T) == 4) {
    return _mm_set1_epi32(std::bit_cast<int>(value));
  } else {
    return _mm_set1_epi64x(std::bit_cast<long long>(value));
  }
}

// The count by 16-byte vectors of elements of 1, 2 or 4 bytes, or of floating point.
template <class Th, class T>
[[nodiscard, gnu::always_inline]] inline std::size_t countBelowPacked(const T* block,
                                                                      T value) noexcept {
  const __m128i splat = splatSse2(biased(value));
  const auto before = [&](std::size_t vector) {
    // NOLINTNEXTLINE(*-reinterpret-cast): the intrinsics take vectors by address
    __m128i lanes = _mm_load_si128(reinterpret_cast<const __m128i*>(block) + vector);
    if constexpr (std::is_unsigned_v<T>) {
      lanes = _mm_xor_si128(lanes, splatSse2(biased(T{0})));
    }
    return beforeSse2<Th, T>(lanes, splat);
  };
  std::uint64_t mask = 0;
  if constexpr (sizeof(T) == 1) {
    for (std::size_t vector = 0; vector < 4; ++vector) {
      mask |=
          static_cast<std::uint64_t>(static_cast<std::uint16_t>(_mm_movemask_epi8(before(vector))))
          << (16 * vector);
    }
  } else if constexpr (sizeof(T) == 2) {
    mask = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_packs_epi16(before(0), before(1)))) |
           static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_packs_epi16(before(2), before(3))))
               << 16U;
  } else {
    // -1 and 0 survive the saturating packs: 4-byte elements end as one bit each, doubles as two.
    mask = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_packs_epi16(
        _mm_packs_epi32(before(0), before(1)), _mm_packs_epi32(before(2), before(3)))));
  }
  constexpr std::size_t kBitsPerElement = sizeof(T) == 8 ? 2 : 1;  // (double)
  return trailingOnes<kBlockBytes / sizeof(T) * kBitsPerElement>(mask) / kBitsPerElement;
}

// The count with SSE2 alone (x86-64's baseline). SSE2 compares 64-bit integers only from their
// 32-bit halves: read with objdump -d at -O2, that took several times the instructions of one
// scalar compare (and an add with carry, for unsigned) per element.
template <class Th, class T>
[[nodiscard, gnu::always_inline]] inline std::size_t countBelowSse2(const T* block,
                                                                    T value) noexcept {
  if constexpr (std::is_integral_v<T> && sizeof(T) == 8) {
    std::size_t count = 0;
#pragma GCC unroll 8
    for (std::size_t i = 0; i < kBlockBytes / sizeof(T); ++i) {
      count += static_cast<std::size_t>(Th::before(block[i], value));
    }
    return count;
  } else {
    return countBelowPacked<Th>(block, value);
  }
}

// Returns a vector of T's lanes, each `value`, 32 bytes wide.
template <class T>
[[nodiscard, gnu::always_inline, gnu::target("avx2")]] inline __m256i splatAvx2(T value) noexcept {
  if constexpr (sizeof(T) == 1) {
    return _mm256_set1_epi8(std::bit_cast<char>(value));
  } else if constexpr (sizeof(T) == 2) {
    return _mm256_set1_epi16(std::bit_cast<short>(value));
  } else if constexpr (sizeof(T) == 4) {
    return _mm256_set1_epi32(std::bit_cast<int>(value));
  } else {
    return _mm256_set1_epi64x(std::bit_cast<long long>(value));
  }
}

// Returns -1 in each lane of T where `lanes` lies before `splat` by Th::before; `lanes` and
// `splat` of integers are biased.
template <class Th, class T>
[[nodiscard, gnu::always_inline, gnu::target("avx2")]] inline __m256i beforeAvx2(
    __m256i lanes, __m256i splat) noexcept {
  if constexpr (std::is_floating_point_v<T>) {
    constexpr int kOrder = Th::kOrEqual ? _CMP_LE_OQ : _CMP_LT_OQ;
    if constexpr (std::is_same_v<T, float>) {
      return _mm256_castps_si256(
          _mm256_cmp_ps(_mm256_castsi256_ps(lanes), _mm256_castsi256_ps(splat), kOrder));
    } else {
      return _mm256_castpd_si256(
          _mm256_cmp_pd(_mm256_castsi256_pd(lanes), _mm256_castsi256_pd(splat), kOrder));
    }
  } else {
    // a < b as b > a; a <= b as !(a > b).
    __m256i greater = Th::kOrEqual ? lanes : splat;
    const __m256i lesser = Th::kOrEqual ? splat : lanes;
    if constexpr (sizeof(T) == 1) {
      greater = _mm256_cmpgt_epi8(greater, lesser);
    } else if constexpr (sizeof(T) == 2) {
      greater = _mm256_cmpgt_epi16(greater, lesser);
    } else if constexpr (sizeof(T) == 4) {
      greater = _mm256_cmpgt_epi32(greater, lesser);
    } else {
      greater = _mm256_cmpgt_epi64(greater, lesser);
    }
    return Th::kOrEqual ? _mm256_xor_si256(greater, _mm256_set1_epi8(-1)) : greater;
  }
}

// The count by 32-byte vectors, for processors with AVX2: two compares and two movemasks, of
// one bit per element for 4- and 8-byte elements (the lanes' sign bits), sizeof(T) for others. It
// is compiled for AVX2 whatever the flags, as are kAvx2's queries in StaticIndex, so that it may be
// inlined into them.
template <class Th, class T>
[[nodiscard, gnu::target("avx2")]] std::size_t countBelowAvx2(const T* block, T value) noexcept {
  const __m256i splat = splatAvx2(biased(value));
  // NOLINTNEXTLINE(*-reinterpret-cast): the intrinsics take vectors by address
  const auto* const vectors = reinterpret_cast<const __m256i*>(block);
  __m256i low = _mm256_load_si256(vectors);
  __m256i high = _mm256_load_si256(vectors + 1);
  if constexpr (std::is_integral_v<T> && std::is_unsigned_v<T>) {
    low = _mm256_xor_si256(low, splatAvx2(biased(T{0})));
    high = _mm256_xor_si256(high, splatAvx2(biased(T{0})));
  }
  // (No lambdas here: they would not be compiled for AVX2.)
  if constexpr (sizeof(T) == 4) {
    // One bit an element, from the lanes' sign bits: 16 bits in all.
    const auto lowSigns = static_cast<std::uint64_t>(
        _mm256_movemask_ps(_mm256_castsi256_ps(beforeAvx2<Th, T>(low, splat))));
    const auto highSigns = static_cast<std::uint64_t>(
        _mm256_movemask_ps(_mm256_castsi256_ps(beforeAvx2<Th, T>(high, splat))));
    return trailingOnes<16>(lowSigns | highSigns << 8U);
  } else if constexpr (sizeof(T) == 8) {
    const auto lowSigns = static_cast<std::uint64_t>(
        _mm256_movemask_pd(_mm256_castsi256_pd(beforeAvx2<Th, T>(low, splat))));
    const auto highSigns = static_cast<std::uint64_t>(
        _mm256_movemask_pd(_mm256_castsi256_pd(beforeAvx2<Th, T>(high, splat))));
    return trailingOnes<8>(lowSigns | highSigns << 4U);
  } else {
    const std::uint64_t mask =
        static_cast<std::uint32_t>(_mm256_movemask_epi8(beforeAvx2<Th, T>(low, splat))) |
        std::uint64_t{
            static_cast<std::uint32_t>(_mm256_movemask_epi8(beforeAvx2<Th, T>(high, splat)))}
            << 32U;
    return trailingOnes<64>(mask) / sizeof(T);
  }
}
#endif

}  // namespace binsearch::detail

namespace binsearch {

// How StaticIndex searches inside a block. kFastest, the default, runs the form that is
// fastest for the element type on the processor it runs on, chosen at run time: AVX2 for 8-byte
// elements where the processor has it, else the fastest that every processor of the target
// runs. The others force one form: a plain loop, which any compiler takes; the vector
// extensions of g++ and clang++; SSE2, x86-64's baseline; or AVX2, which runs only on a
// processor that has it.
enum class BlockSearch { kPlain, kVectors, kSse2, kAvx2, kFastest };

// Returns whether this build compiles `search`: kPlain and kFastest everywhere, kVectors under
// g++ and clang++, kSse2 and kAvx2 on x86-64 under those. A query of a form that does not
// compile is an error at compile time.
[[nodiscard]] constexpr bool blockSearchCompiles(BlockSearch search) noexcept {
  switch (search) {
    case BlockSearch::kPlain:
    case BlockSearch::kFastest:
      return true;
    case BlockSearch::kVectors:
      return detail::kHasVectors;
    case BlockSearch::kSse2:
    case BlockSearch::kAvx2:
      return BINARY_SEARCH_HAS_X86_VECTORS != 0;
  }
  return false;
}

namespace detail {

// Returns whether this processor runs AVX2: one load and test of the features that the
// compiler's runtime library read when the program started.
[[nodiscard]] inline bool avx2Runs() noexcept {
#if BINARY_SEARCH_HAS_X86_VECTORS
  return static_cast<bool>(__builtin_cpu_supports("avx2"));
#else
  return false;
#endif
}

// The form that kFastest runs where it does not run AVX2: SSE2 on x86-64, the vector extensions
// on other targets of g++ and clang++, the plain loop under other compilers.
inline constexpr BlockSearch kBaseSearch = BINARY_SEARCH_HAS_X86_VECTORS ? BlockSearch::kSse2
                                           : kHasVectors                 ? BlockSearch::kVectors
                                                                         : BlockSearch::kPlain;

// Whether kFastest runs AVX2 for elements of T on a processor that has it. In the committed
// measurements (bench/results/index, docs/performance.md, "A static index"), AVX2 took 0.57 to
// 1.02 of SSE2's time for uint64 and double elements, single and batch, under both compilers;
// for int32 it took 0.93 to 1.13, no faster, so 4-byte and smaller elements stay on SSE2.
template <class T>
inline constexpr bool kAvx2PaysFor = BINARY_SEARCH_HAS_X86_VECTORS != 0 && sizeof(T) == 8;

// Returns how many elements of the block at `block` lie before `value` by `Th::before`, by
// the forced form kSearch.
template <BlockSearch kSearch, class Th, class T>
[[nodiscard, gnu::always_inline]] inline std::size_t countBelow(const T* block, T value) noexcept {
  static_assert(kSearch != BlockSearch::kFastest, "kFastest is chosen before a block is read");
  if constexpr (kSearch == BlockSearch::kPlain) {
    return countBelowPlain<Th>(block, value);
  } else if constexpr (kSearch == BlockSearch::kVectors) {
    static_assert(blockSearchCompiles(kSearch), "BlockSearch::kVectors needs g++ or clang++");
#if defined(__GNUC__)
    return countBelowVector<Th>(block, value);
#endif
  } else {
    static_assert(blockSearchCompiles(kSearch), "BlockSearch::kSse2 and kAvx2 need x86-64");
#if BINARY_SEARCH_HAS_X86_VECTORS
    if constexpr (kSearch == BlockSearch::kSse2) {
      return countBelowSse2<Th>(block, value);
    } else {
      return countBelowAvx2<Th>(block, value);
    }
#endif
  }
}

}  // namespace detail

// Returns whether this build compiles `search` and this processor runs it: kAvx2 needs a
// processor with AVX2, and a query through it on one without is undefined (checked in debug
// builds). kFastest runs everywhere.
[[nodiscard]] inline bool blockSearchRuns(BlockSearch search) noexcept {
  if (search == BlockSearch::kAvx2) {
    return detail::avx2Runs();
  }
  return blockSearchCompiles(search);
}

}  // namespace binsearch

#endif
