#pragma once

// StaticIndex: sorted data laid out for the cache, for arrays that are searched many times and
// never change between searches.

#include <binary_search/bounds.h>
#include <binary_search/detail/assert.h>
#include <binary_search/detail/block_search.h>

#ifdef BINARY_SEARCH_HAS_CXX20
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <numeric>
#include <span>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#if defined(__linux__) && __has_include(<sys/mman.h>)
#include <sys/mman.h>
#endif
// NOLINTBEGIN(cppcoreguidelines-macro-usage): tested by #if
#if defined(MADV_HUGEPAGE)
#define BINARY_SEARCH_HAS_MADVISE 1
#else
#define BINARY_SEARCH_HAS_MADVISE 0
#endif
// NOLINTEND(cppcoreguidelines-macro-usage)

namespace binsearch {
namespace detail {

// Indexes of this many bytes or more are aligned to a huge page, and advised on their pages.
inline constexpr std::size_t kHugePageBytes = std::size_t{2} << 20;

}  // namespace detail

// Which pages an index of 2 MiB or more asks the system for (Linux's transparent huge pages,
// through madvise; elsewhere, and for smaller indexes, the choice changes nothing):
// - kHuge, the default: huge pages, in which queries on the largest indexes measured ran
//   faster;
// - kSmall: the system's small pages, which a fresh process faulted in faster for the largest
//   indexes measured (docs/performance.md, "The build in a fresh process", has the figures of
//   both).
enum class Pages { kHuge, kSmall };

namespace detail {

// Frees what allocateBlocks allocated, with the alignment it was allocated with.
struct BlockDelete {
  std::size_t alignment = kBlockBytes;

  void operator()(void* blocks) const noexcept {
    ::operator delete (blocks, std::align_val_t{alignment});
  }
};

// Returns storage for `count` elements of T aligned to a block (to a huge page from
// kHugePageBytes, in the pages that `pages` asks for), or throws std::bad_alloc.
template <class T>
// NOLINTNEXTLINE(*-avoid-c-arrays): owns an array
[[nodiscard]] std::unique_ptr<T[], BlockDelete> allocateBlocks(std::size_t count, Pages pages) {
  const std::size_t bytes = count * sizeof(T);
  const std::size_t alignment = bytes >= kHugePageBytes ? kHugePageBytes : kBlockBytes;
  void* const blocks = ::operator new (bytes, std::align_val_t{alignment});
#if BINARY_SEARCH_HAS_MADVISE
  if (alignment == kHugePageBytes) {
    // Only advice: where the kernel declines, the index works in the pages it gets.
    static_cast<void>(
        ::madvise(blocks, bytes, pages == Pages::kHuge ? MADV_HUGEPAGE : MADV_NOHUGEPAGE));
#if defined(MADV_POPULATE_WRITE)
    // Faults every page in with one call (Linux 5.14 on; older kernels refuse it, and the
    // build faults them in one at a time as it writes).
    static_cast<void>(::madvise(blocks, bytes, MADV_POPULATE_WRITE));
#endif
  }
#else
  static_cast<void>(pages);
#endif
  // NOLINTNEXTLINE(*-avoid-c-arrays): owns an array
  return std::unique_ptr<T[], BlockDelete>(static_cast<T*>(blocks), BlockDelete{alignment});
}

}  // namespace detail

// How StaticIndex searches inside a block: a plain loop, which any compiler takes; the vector
// extensions of g++ and clang++; SSE2, x86-64's baseline; or AVX2, which runs only on a processor
// that has it.
enum class BlockSearch { kPlain, kVectors, kSse2, kAvx2 };

// Returns whether this build compiles `search`: kPlain everywhere, kVectors under g++ and
// clang++, kSse2 and kAvx2 on x86-64 under those. A query of a form that does not compile is an
// error at compile time.
[[nodiscard]] constexpr bool blockSearchCompiles(BlockSearch search) noexcept {
  switch (search) {
    case BlockSearch::kPlain:
      return true;
    case BlockSearch::kVectors:
      return detail::kHasVectors;
    case BlockSearch::kSse2:
    case BlockSearch::kAvx2:
      return BINARY_SEARCH_HAS_X86_VECTORS != 0;
  }
  return false;
}

// Returns whether this build compiles `search` and this processor runs it: kAvx2 needs a
// processor with AVX2, and a query through it on one without is undefined (checked in debug
// builds).
[[nodiscard]] inline bool blockSearchRuns(BlockSearch search) noexcept {
#if BINARY_SEARCH_HAS_X86_VECTORS
  if (search == BlockSearch::kAvx2) {
    return static_cast<bool>(__builtin_cpu_supports("avx2"));
  }
#endif
  return blockSearchCompiles(search);
}

namespace detail {

// Returns how many elements of the block at `block` lie before `value` by `Th::before`.
template <BlockSearch kSearch, class Th, class T>
[[nodiscard, gnu::always_inline]] inline std::size_t countBelow(const T* block, T value) noexcept {
  if constexpr (kSearch == BlockSearch::kPlain) {
    return detail::countBelowPlain<Th>(block, value);
  } else if constexpr (kSearch == BlockSearch::kVectors) {
    static_assert(blockSearchCompiles(kSearch), "BlockSearch::kVectors needs g++ or clang++");
#if defined(__GNUC__)
    return detail::countBelowVector<Th>(block, value);
#endif
  } else {
    static_assert(blockSearchCompiles(kSearch), "BlockSearch::kSse2 and kAvx2 need x86-64");
#if BINARY_SEARCH_HAS_X86_VECTORS
    if constexpr (kSearch == BlockSearch::kSse2) {
      return detail::countBelowSse2<Th>(block, value);
    } else {
      return detail::countBelowAvx2<Th>(block, value);
    }
#endif
  }
}

// The shape of StaticIndex's batches: how many queries advance together, level by level
// (`kLanes`), and from how many bytes of index successive groups are interleaved across the
// levels (each step advances every group in flight by one level and a new group enters at the
// top, so that one group's work in the upper levels overlaps the others' misses in the lower
// ones); 0 interleaves always, kNever never. A template argument of the batches, as BatchShape
// is of the free ones.
inline constexpr std::size_t kNever = std::numeric_limits<std::size_t>::max();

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
using IndexBatch = IndexShape<16, kNever>;

}  // namespace detail

// A static search tree over a sorted copy of its elements, in blocks of one cache line. The
// elements themselves, in order, form the bottom level; above them each level holds, for every
// node of the level below, blocks of separators: the first element under each of its children
// but the first. A query reads one block per level and counts the separators below its key,
// comparing with the whole block and never branching on an element, so it reads about
// log(n) / log(B + 1) cache lines for B elements per line, where a binary search reads log2(n).
//
// T is one of the element types of lowerBound: the signed and unsigned integers of 8 to 64 bits,
// float and double. The index answers as binsearch::lowerBound and binsearch::upperBound do over
// its elements (and so as std::lower_bound and std::upper_bound), for keys of any arithmetic
// type. Queries are const and noexcept, and change nothing.
//
// Each query takes how it searches a block as its first template argument, `kSearch`. Its default
// is the same under every compiler flag: SSE2 on x86-64, the vector extensions under other
// targets of g++ and clang++, else the plain loop; with `kVectors` false, the plain loop. The
// memory's layout is the same for every form, so an index built in one object answers right in
// another compiled with other flags.
template <Element T, bool kVectors = detail::kHasVectors>
class StaticIndex {
 public:
  // The block search that the queries use unless told otherwise.
  static constexpr BlockSearch kDefaultSearch = !kVectors ? BlockSearch::kPlain
                                                : BINARY_SEARCH_HAS_X86_VECTORS
                                                    ? BlockSearch::kSse2
                                                    : BlockSearch::kVectors;

  // The elements in one block, and the children of a node (a block of separators).
  static constexpr std::size_t kBlock = detail::kBlockBytes / sizeof(T);
  static constexpr std::size_t kFanout = kBlock + 1;

  // An empty index: its queries answer 0.
  StaticIndex() noexcept = default;

  // Copies `sorted` into a new index, in one pass that also checks the order, in the pages that
  // `pages` asks for. Throws std::invalid_argument, naming the first index out of order, where
  // an element is less than the one before it or is a NaN, and std::bad_alloc where the memory
  // cannot be had (nothing is leaked either way).
  explicit StaticIndex(std::span<const T> sorted, Pages pages = Pages::kHuge)
      : size_(sorted.size()), pages_(pages) {
    if (size_ == 0) {
      return;
    }
    // The levels' sizes in blocks, the bottom level first.
    std::vector<std::size_t> blocks{(size_ + kBlock - 1) / kBlock};
    while (blocks.back() > 1) {
      blocks.push_back((blocks.back() + kFanout - 1) / kFanout);
    }
    const std::size_t total =
        std::accumulate(blocks.begin(), blocks.end(), std::size_t{0}) * kBlock;
    storage_ = detail::allocateBlocks<T>(total, pages_);
    capacity_ = total;
    T* const elements = storage_.get();
    constexpr T kPadding = detail::highestOf<T>();
    // One pass copies and checks: !(a <= b) holds where b is less than a or either is a NaN, so
    // the first element it flags is the first out of order. Without a branch in it, the
    // compilers may vectorize the pass; a second looks for that element only to name it.
    bool disordered = detail::isNaN(sorted[0]);
    elements[0] = sorted[0];  // NOLINT(clang-analyzer-cplusplus.NewDelete): total > 0
    for (std::size_t i = 1; i < size_; ++i) {
      elements[i] = sorted[i];
      disordered |= !(sorted[i - 1] <= sorted[i]);
    }
    if (disordered) {
      refuse(sorted);
    }
    std::fill(elements + size_, elements + blocks[0] * kBlock, kPadding);
    // Each level above: separator s of node j is the first element under its child s + 1, the
    // element at the start of that child's first block at the bottom, or padding past the end.
    levels_ = blocks.size();
    std::size_t offset = blocks[0] * kBlock;
    std::size_t span = kBlock;  // the elements under one block of the level below
    for (std::size_t level = 1; level < levels_; ++level) {
      offsets_[level] = offset;
      T* const nodes = elements + offset;
      for (std::size_t node = 0; node < blocks[level]; ++node) {
        for (std::size_t s = 0; s < kBlock; ++s) {
          const std::size_t first = (node * kFanout + s + 1) * span;
          nodes[node * kBlock + s] = first < size_ ? elements[first] : kPadding;
        }
      }
      offset += blocks[level] * kBlock;
      span *= kFanout;
    }
  }

  StaticIndex(const StaticIndex& other)
      : size_(other.size_),
        capacity_(other.capacity_),
        levels_(other.levels_),
        pages_(other.pages_),
        offsets_(other.offsets_) {
    if (capacity_ != 0) {
      storage_ = detail::allocateBlocks<T>(capacity_, pages_);
      std::copy_n(other.storage_.get(), capacity_, storage_.get());
    }
  }

  StaticIndex(StaticIndex&& other) noexcept
      : size_(std::exchange(other.size_, 0)),
        capacity_(std::exchange(other.capacity_, 0)),
        levels_(std::exchange(other.levels_, 0)),
        pages_(other.pages_),
        offsets_(other.offsets_),
        storage_(std::move(other.storage_)) {}

  StaticIndex& operator=(const StaticIndex& other) {
    if (this != &other) {
      StaticIndex copy(other);
      *this = std::move(copy);
    }
    return *this;
  }

  StaticIndex& operator=(StaticIndex&& other) noexcept {
    size_ = std::exchange(other.size_, 0);
    capacity_ = std::exchange(other.capacity_, 0);
    levels_ = std::exchange(other.levels_, 0);
    pages_ = other.pages_;
    offsets_ = other.offsets_;
    storage_ = std::move(other.storage_);
    return *this;
  }

  ~StaticIndex() = default;

  // Returns the elements, in sorted order.
  [[nodiscard]] std::span<const T> sorted() const noexcept { return {storage_.get(), size_}; }

  // Returns the number of elements.
  [[nodiscard]] std::size_t size() const noexcept { return size_; }

  // Returns the bytes of memory that the index holds for its elements and separators.
  [[nodiscard]] std::size_t bytes() const noexcept { return capacity_ * sizeof(T); }

  // Returns binsearch::lowerBound(sorted(), key): the index of the first element not less
  // than `key`, or size(). `key` is any key that lowerBound takes, compared by value.
  template <BlockSearch kSearch = kDefaultSearch, Key K>
  [[nodiscard]] std::ptrdiff_t lowerBound(K key) const noexcept {
    return findKey<kSearch, false>(key);
  }

  // Returns binsearch::upperBound(sorted(), key): the index of the first element greater than
  // `key`, or size().
  template <BlockSearch kSearch = kDefaultSearch, Key K>
  [[nodiscard]] std::ptrdiff_t upperBound(K key) const noexcept {
    return findKey<kSearch, true>(key);
  }

  // Writes lowerBound(keys[i]) to results[i] for each key and returns how many, as
  // binsearch::lowerBoundEach does: `keys` is any contiguous sized range of keys, `results` one
  // of an integer type that holds size(), with a result for every key (checked in debug builds;
  // release builds answer min(keys, results) keys, or none where the type is too narrow). The
  // queries run in groups, level by level, prefetching each one's next block.
  template <BlockSearch kSearch = kDefaultSearch, class Shape = detail::IndexBatch, KeyRange Keys,
            ContiguousRange Results>
  [[nodiscard]] std::size_t lowerBoundEach(const Keys& keys, Results&& results) const noexcept {
    return findEachOf<kSearch, Shape, false>(keys, std::forward<Results>(results));
  }

  // upperBound for each key, as lowerBoundEach does for lowerBound.
  template <BlockSearch kSearch = kDefaultSearch, class Shape = detail::IndexBatch, KeyRange Keys,
            ContiguousRange Results>
  [[nodiscard]] std::size_t upperBoundEach(const Keys& keys, Results&& results) const noexcept {
    return findEachOf<kSearch, Shape, true>(keys, std::forward<Results>(results));
  }

 private:
  // No index has more levels: each multiplies the elements by at least kFanout >= 9.
  static constexpr std::size_t kMaxLevels = 24;

  // Throws std::invalid_argument, naming the first element of `sorted` out of order.
  [[noreturn]] static void refuse(std::span<const T> sorted) {
    std::size_t first = 0;
    while (!detail::isNaN(sorted[first]) && (first == 0 || sorted[first - 1] <= sorted[first])) {
      ++first;
    }
    throw std::invalid_argument(
        "StaticIndex: the elements are not sorted: element " + std::to_string(first) +
        (detail::isNaN(sorted[first]) ? " is NaN"
                                      : " is less than element " + std::to_string(first - 1)));
  }

  // Returns the index of the first element at or past `threshold`, or what its kind says.
  template <BlockSearch kSearch, class Th>
  [[nodiscard, gnu::always_inline]] std::ptrdiff_t find(Th threshold) const noexcept {
    if (threshold.kind != Th::kFrom || size_ == 0) {
      return threshold.kind == Th::kAll ? 0 : static_cast<std::ptrdiff_t>(size_);
    }
    const T* const elements = storage_.get();
    std::size_t node = 0;
    for (std::size_t level = levels_ - 1; level != 0; --level) {
      node = node * kFanout + detail::countBelow<kSearch, Th>(
                                  elements + offsets_[level] + node * kBlock, threshold.value);
    }
    const std::size_t found =
        node * kBlock + detail::countBelow<kSearch, Th>(elements + node * kBlock, threshold.value);
    return static_cast<std::ptrdiff_t>(std::min(found, size_));
  }

  template <BlockSearch kSearch, bool kUpper, class K>
  [[nodiscard]] std::ptrdiff_t findKey(K key) const noexcept {
    BINARY_SEARCH_ASSERT(blockSearchRuns(kSearch), "this processor does not run the block search");
#if BINARY_SEARCH_HAS_X86_VECTORS
    if constexpr (kSearch == BlockSearch::kAvx2) {
      return findAvx2(detail::thresholdOf<kUpper, T>(key));
    }
#endif
    return find<kSearch>(detail::thresholdOf<kUpper, T>(key));
  }

#if BINARY_SEARCH_HAS_X86_VECTORS
  // kAvx2's queries, compiled for AVX2 whatever the object's flags, so that the block search
  // (also compiled for AVX2) may be inlined into them.
  template <class Th>
  [[nodiscard, gnu::target("avx2")]] std::ptrdiff_t findAvx2(Th threshold) const noexcept {
    return find<BlockSearch::kAvx2>(threshold);
  }

  template <class Shape, bool kUpper, class Key, class Result>
  [[gnu::target("avx2")]] void findGroupAvx2(std::span<const Key> keys,
                                             std::span<Result> results) const noexcept {
    findGroup<BlockSearch::kAvx2, Shape, kUpper>(keys, results);
  }

  template <class Flight>
  [[gnu::target("avx2")]] void stepAvx2(Flight& pipeline) const noexcept {
    step<BlockSearch::kAvx2>(pipeline);
  }
#endif

  // Runs findEach after the checks of the free functions' batches.
  template <BlockSearch kSearch, class Shape, bool kUpper, class Keys, class Results>
  [[nodiscard]] std::size_t findEachOf(const Keys& keys, Results&& results) const noexcept {
    BINARY_SEARCH_ASSERT(blockSearchRuns(kSearch), "this processor does not run the block search");
    return detail::answerBatch<false>(
        keys, std::forward<Results>(results), static_cast<std::int64_t>(size_),
        [this](auto keySpan, auto resultSpan) {
          return this->template findEach<kSearch, Shape, kUpper>(keySpan, resultSpan);
        });
  }

  template <BlockSearch kSearch, class Shape, bool kUpper, class Key, class Result>
  [[nodiscard]] std::size_t findEach(std::span<const Key> keys,
                                     std::span<Result> results) const noexcept {
    constexpr std::size_t kGroup = Shape::kGroup;
    const auto single = [&](std::size_t i) { return findKey<kSearch, kUpper>(keys[i]); };
    if (bytes() >= Shape::kInterleaveFrom) {
      // Each group enters as the driver reaches it, and every group in flight steps one level.
      Pipeline<kUpper, Key, Result, kGroup> pipeline{keys, results};
      const auto advance = [&] {
#if BINARY_SEARCH_HAS_X86_VECTORS
        if constexpr (kSearch == BlockSearch::kAvx2) {
          stepAvx2(pipeline);
          return;
        }
#endif
        step<kSearch>(pipeline);
      };
      const std::size_t answered = detail::answerInGroups<Shape>(
          keys, results, size_ != 0,
          [&](std::size_t first) {
            enter(pipeline, first);
            advance();
          },
          single);
      while (pipeline.count != 0) {
        advance();
      }
      return answered;
    }
    // Groups one after another: each runs every level before the next starts.
    return detail::answerInGroups<Shape>(
        keys, results, size_ != 0,
        [&](std::size_t first) {
#if BINARY_SEARCH_HAS_X86_VECTORS
          if constexpr (kSearch == BlockSearch::kAvx2) {
            findGroupAvx2<Shape, kUpper>(keys.subspan(first, kGroup),
                                         results.subspan(first, kGroup));
            return;
          }
#endif
          findGroup<kSearch, Shape, kUpper>(keys.subspan(first, kGroup),
                                            results.subspan(first, kGroup));
        },
        single);
  }

  // Returns the answer of a query of `threshold` whose search ended at `found`: a key that
  // needs no search (outside T, a NaN) was searched as T's lowest or highest value with its
  // group, and is answered here.
  template <class Th>
  [[nodiscard]] std::size_t answerOf(Th threshold, std::size_t found) const noexcept {
    return threshold.kind == Th::kFrom  ? std::min(found, size_)
           : threshold.kind == Th::kAll ? 0
                                        : size_;
  }

  // Answers a full group, level by level, each query prefetching its next block.
  template <BlockSearch kSearch, class Shape, bool kUpper, class Key, class Result>
  [[gnu::always_inline]] void findGroup(std::span<const Key> keys,
                                        std::span<Result> results) const noexcept {
    constexpr std::size_t kGroup = Shape::kGroup;
    using Th = detail::ThresholdFor<kUpper, T>;
    const T* const elements = storage_.get();
    std::array<Th, kGroup> threshold{};
    std::array<std::size_t, kGroup> node{};
    for (std::size_t q = 0; q < kGroup; ++q) {
      threshold[q] = detail::thresholdOf<kUpper, T>(keys[q]);
    }
    for (std::size_t level = levels_ - 1; level != 0; --level) {
      const T* const nodes = elements + offsets_[level];
      const T* const next = elements + offsets_[level - 1];  // offsets_[0] is 0
      for (std::size_t q = 0; q < kGroup; ++q) {
        node[q] = node[q] * kFanout +
                  detail::countBelow<kSearch, Th>(nodes + node[q] * kBlock, threshold[q].value);
        detail::prefetch(next, static_cast<std::int64_t>(node[q] * kBlock));
      }
    }
    for (std::size_t q = 0; q < kGroup; ++q) {
      const std::size_t found =
          node[q] * kBlock +
          detail::countBelow<kSearch, Th>(elements + node[q] * kBlock, threshold[q].value);
      results[q] = static_cast<Result>(answerOf(threshold[q], found));
    }
  }

  // The groups in flight of an interleaved batch, oldest first in a ring: each holds its
  // queries' thresholds and nodes, where its keys start and the level it reads next. Groups
  // enter one a step at the top and leave at the bottom, so no more are in flight than the
  // index has levels, and only the oldest can be at the bottom.
  template <bool kUpper, class Key, class Result, std::size_t kLanes>
  struct Pipeline {
    using Th = detail::ThresholdFor<kUpper, T>;
    static constexpr bool kIsUpper = kUpper;
    static constexpr std::size_t kGroup = kLanes;
    struct Group {
      std::array<Th, kGroup> threshold;
      std::array<std::size_t, kGroup> node;
      std::size_t first;
      std::size_t level;
    };
    std::span<const Key> keys;
    std::span<Result> results;
    std::array<Group, kMaxLevels> groups{};
    std::size_t oldest = 0;
    std::size_t count = 0;
  };

  // Adds the group of the keys from `first` to `pipeline`, at the top level.
  template <class Flight>
  void enter(Flight& pipeline, std::size_t first) const noexcept {
    auto& group = pipeline.groups[(pipeline.oldest + pipeline.count) % kMaxLevels];
    for (std::size_t q = 0; q < Flight::kGroup; ++q) {
      group.threshold[q] = detail::thresholdOf<Flight::kIsUpper, T>(pipeline.keys[first + q]);
    }
    group.node.fill(0);
    group.first = first;
    group.level = levels_ - 1;
    ++pipeline.count;
  }

  // Advances every group in flight by one level; the oldest, if at the bottom, is answered and
  // leaves.
  template <BlockSearch kSearch, class Flight>
  [[gnu::always_inline]] void step(Flight& pipeline) const noexcept {
    using Th = typename Flight::Th;
    constexpr std::size_t kGroup = Flight::kGroup;
    const T* const elements = storage_.get();
    const std::size_t start = pipeline.oldest;
    const std::size_t inFlight = pipeline.count;
    for (std::size_t g = 0; g < inFlight; ++g) {
      auto& group = pipeline.groups[(start + g) % kMaxLevels];
      if (group.level == 0) {
        for (std::size_t q = 0; q < kGroup; ++q) {
          const std::size_t found = group.node[q] * kBlock + detail::countBelow<kSearch, Th>(
                                                                 elements + group.node[q] * kBlock,
                                                                 group.threshold[q].value);
          pipeline.results[group.first + q] =
              static_cast<ResultOf<Flight>>(answerOf(group.threshold[q], found));
        }
        pipeline.oldest = (pipeline.oldest + 1) % kMaxLevels;
        --pipeline.count;
        continue;
      }
      const T* const nodes = elements + offsets_[group.level];
      const T* const next = elements + offsets_[group.level - 1];  // offsets_[0] is 0
      for (std::size_t q = 0; q < kGroup; ++q) {
        group.node[q] =
            group.node[q] * kFanout + detail::countBelow<kSearch, Th>(
                                          nodes + group.node[q] * kBlock, group.threshold[q].value);
        detail::prefetch(next, static_cast<std::int64_t>(group.node[q] * kBlock));
      }
      --group.level;
    }
  }

  // The element type of a pipeline's results.
  template <class Flight>
  using ResultOf = typename decltype(Flight::results)::value_type;

  std::size_t size_ = 0;
  std::size_t capacity_ = 0;  // elements and separators, in elements of T
  std::size_t levels_ = 0;    // the bottom level, of the elements, and those above it
  Pages pages_ = Pages::kHuge;
  std::array<std::size_t, kMaxLevels> offsets_{};      // where each level starts in the storage
  std::unique_ptr<T[], detail::BlockDelete> storage_;  // NOLINT(*-avoid-c-arrays): owns an array
};

}  // namespace binsearch

#endif
