#pragma once

// The shapes of the batches: how many searches advance together, and from what size. Each
// batch takes its shape as a template argument with a default chosen from measurements; leave
// it to that default. The shape is part of every function's name that depends on it, so code
// built with one shape never calls code built with another under the same name: objects built
// by g++ and by clang++, which get different shapes, link into one correct program.

#include <binary_search/detail/cxx20.h>

#ifdef BINARY_SEARCH_HAS_CXX20
#include <cstddef>
#include <cstdint>
#include <limits>

namespace binsearch {

// The shape of a free batch: how many searches advance together (`kLanes`), and from how many
// bytes of elements the groups run at all (shorter ranges search one key after another).
template <std::size_t kLanes, std::int64_t kFromBytes>
struct BatchShape {
  static_assert(kLanes > 0, "a group holds at least one search");
  static constexpr std::size_t kGroup = kLanes;
  // The number of elements of type T from which the groups run.
  template <class T>
  static constexpr std::int64_t kGroupsFromOf = kFromBytes / std::int64_t{sizeof(T)};
  static constexpr std::int64_t kGroupsFrom = kGroupsFromOf<std::int32_t>;
};

// The shape of binarySearchEach over a pointer and inclusive bounds, by compiler, chosen from
// measurements (docs/performance.md, "The batch"): 16 searches from 128 KiB under g++, and 8 at
// every size under clang++. Other compilers were not measured; they get clang++'s shape.
#if defined(__clang__)
using CompilerBatch = BatchShape<8, 0>;
#elif defined(__GNUC__)
using CompilerBatch = BatchShape<16, std::int64_t{128} << 10>;
#else
using CompilerBatch = BatchShape<8, 0>;
#endif

// The bounds' batch shape (lowerBoundEach, upperBoundEach, binarySearchEach over a range):
// groups of 8 at every size, under both compilers, chosen from the groups' timings
// (docs/performance.md, "Where the bounds win, and where they do not").
using BoundsBatch = BatchShape<8, 0>;

// The shape of StaticIndex's batches: how many queries advance together, level by level
// (`kLanes`), and from how many bytes of index successive groups are interleaved across the
// levels (each step advances every group in flight by one level and a new group enters at the
// top, so that one group's work in the upper levels overlaps the others' misses in the lower
// ones); 0 interleaves always, kNeverInterleave never.
inline constexpr std::size_t kNeverInterleave = std::numeric_limits<std::size_t>::max();

template <std::size_t kLanes, std::size_t kInterleaveFromBytes>
struct IndexShape {
  static_assert(kLanes > 0, "a group holds at least one query");
  static constexpr std::size_t kGroup = kLanes;
  static constexpr std::size_t kInterleaveFrom = kInterleaveFromBytes;
};

// The index's batches by default: groups of 16, not interleaved. In the sweep of
// docs/performance.md ("The index's batches") interleaved groups of 16 took the time of groups
// of 16 apart within the repetitions' spread, at every size measured and under both compilers,
// so the simpler form stays the default.
using IndexBatch = IndexShape<16, kNeverInterleave>;

}  // namespace binsearch

#endif
