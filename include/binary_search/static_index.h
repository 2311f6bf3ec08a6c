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

// Indexes of this many bytes or more are aligned to, and asked to live in, huge pages where the
// platform offers them (Linux's transparent huge pages through madvise): each level's read then
// needs no page walk of its own.
inline constexpr std::size_t kHugePageBytes = std::size_t{2} << 20;

// Frees what allocateBlocks allocated, with the alignment it was allocated with.
struct BlockDelete {
  std::size_t alignment = kBlockBytes;

  void operator()(void* blocks) const noexcept {
    ::operator delete (blocks, std::align_val_t{alignment});
  }
};

// Returns storage for `count` elements of T aligned to a block (to a huge page from
// kHugePageBytes), or throws std::bad_alloc.
template <class T>
// NOLINTNEXTLINE(*-avoid-c-arrays): owns an array
[[nodiscard]] std::unique_ptr<T[], BlockDelete> allocateBlocks(std::size_t count) {
  const std::size_t bytes = count * sizeof(T);
  const std::size_t alignment = bytes >= kHugePageBytes ? kHugePageBytes : kBlockBytes;
  void* const blocks = ::operator new (bytes, std::align_val_t{alignment});
#if BINARY_SEARCH_HAS_MADVISE
  if (alignment == kHugePageBytes) {
    // Only advice: where the kernel declines, the index works in small pages.
    static_cast<void>(::madvise(blocks, bytes, MADV_HUGEPAGE));
  }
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
    return __builtin_cpu_supports("avx2") != 0;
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

  // Copies `sorted` into a new index, in one pass that also checks the order. Throws
  // std::invalid_argument, naming the first index out of order, where an element is less than
  // the one before it or is a NaN, and std::bad_alloc where the memory cannot be had (nothing
  // is leaked either way).
  explicit StaticIndex(std::span<const T> sorted) : size_(sorted.size()) {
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
    storage_ = detail::allocateBlocks<T>(total);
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
        offsets_(other.offsets_) {
    if (capacity_ != 0) {
      storage_ = detail::allocateBlocks<T>(capacity_);
      std::copy_n(other.storage_.get(), capacity_, storage_.get());
    }
  }

  StaticIndex(StaticIndex&& other) noexcept
      : size_(std::exchange(other.size_, 0)),
        capacity_(std::exchange(other.capacity_, 0)),
        levels_(std::exchange(other.levels_, 0)),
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
  template <BlockSearch kSearch = kDefaultSearch, KeyRange Keys, ContiguousRange Results>
  [[nodiscard]] std::size_t lowerBoundEach(const Keys& keys, Results&& results) const noexcept {
    return findEachOf<kSearch, false>(keys, std::forward<Results>(results));
  }

  // upperBound for each key, as lowerBoundEach does for lowerBound.
  template <BlockSearch kSearch = kDefaultSearch, KeyRange Keys, ContiguousRange Results>
  [[nodiscard]] std::size_t upperBoundEach(const Keys& keys, Results&& results) const noexcept {
    return findEachOf<kSearch, true>(keys, std::forward<Results>(results));
  }

 private:
  // Queries advance together in groups of this many.
  static constexpr std::size_t kGroup = 16;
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

  template <bool kUpper, class Key, class Result>
  [[gnu::target("avx2")]] void findGroupAvx2(std::span<const Key> keys,
                                             std::span<Result> results) const noexcept {
    findGroup<BlockSearch::kAvx2, kUpper>(keys, results);
  }
#endif

  // Runs findEach after the checks of the free functions' batches.
  template <BlockSearch kSearch, bool kUpper, class Keys, class Results>
  [[nodiscard]] std::size_t findEachOf(const Keys& keys, Results&& results) const noexcept {
    BINARY_SEARCH_ASSERT(blockSearchRuns(kSearch), "this processor does not run the block search");
    return detail::answerBatch<false>(
        keys, std::forward<Results>(results), static_cast<std::int64_t>(size_),
        [this](auto keySpan, auto resultSpan) {
          return this->template findEach<kSearch, kUpper>(keySpan, resultSpan);
        });
  }

  template <BlockSearch kSearch, bool kUpper, class Key, class Result>
  [[nodiscard]] std::size_t findEach(std::span<const Key> keys,
                                     std::span<Result> results) const noexcept {
    return detail::answerInGroups<detail::BatchShape<kGroup, 0>>(
        keys, results, size_ != 0,
        [&](std::size_t first) {
#if BINARY_SEARCH_HAS_X86_VECTORS
          if constexpr (kSearch == BlockSearch::kAvx2) {
            findGroupAvx2<kUpper>(keys.subspan(first, kGroup), results.subspan(first, kGroup));
            return;
          }
#endif
          findGroup<kSearch, kUpper>(keys.subspan(first, kGroup), results.subspan(first, kGroup));
        },
        [&](std::size_t i) { return findKey<kSearch, kUpper>(keys[i]); });
  }

  // Answers a full group, level by level, each query prefetching its next block.
  template <BlockSearch kSearch, bool kUpper, class Key, class Result>
  [[gnu::always_inline]] void findGroup(std::span<const Key> keys,
                                        std::span<Result> results) const noexcept {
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
      // A key that needs no search (outside T, a NaN) was searched as T's lowest or highest
      // value with the group; its answer is set here.
      results[q] = static_cast<Result>(threshold[q].kind == Th::kFrom  ? std::min(found, size_)
                                       : threshold[q].kind == Th::kAll ? 0
                                                                       : size_);
    }
  }

  std::size_t size_ = 0;
  std::size_t capacity_ = 0;  // elements and separators, in elements of T
  std::size_t levels_ = 0;    // the bottom level, of the elements, and those above it
  std::array<std::size_t, kMaxLevels> offsets_{};      // where each level starts in the storage
  std::unique_ptr<T[], detail::BlockDelete> storage_;  // NOLINT(*-avoid-c-arrays): owns an array
};

}  // namespace binsearch

#endif
