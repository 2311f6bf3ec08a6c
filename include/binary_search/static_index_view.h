#pragma once

// StaticIndexView: the queries of a static index over memory that it does not own, the blocks
// of a StaticIndex or of a file that StaticIndex::write wrote, mapped or read into memory.

#include <binary_search/batch_shape.h>
#include <binary_search/bounds.h>
#include <binary_search/concepts.h>
#include <binary_search/detail/assert.h>
#include <binary_search/detail/block_search.h>
#include <binary_search/detail/cxx20.h>

#ifdef BINARY_SEARCH_HAS_CXX20
#include <binary_search/detail/index_file.h>
#include <binary_search/detail/index_layout.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <ostream>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace binsearch {

// Both bounds of a key, as equalRange answers them: the elements equal to it are those from
// `lower` up to, not including, `upper`. `auto [lower, upper] = index.equalRange(key)` binds them.
struct Bounds {
  std::ptrdiff_t lower = 0;
  std::ptrdiff_t upper = 0;

  friend constexpr bool operator==(const Bounds&, const Bounds&) noexcept = default;
};

template <Element T>
class StaticIndex;

// Answers the queries of StaticIndex<T>, as that index does, from blocks that it does
// not own: StaticIndex's own queries run this code. A view opened from a file borrows the
// file's bytes, which must outlive it and not change while it answers.
//
// Queries are const and write nothing but their results, so that many threads may query one
// view or index at once.
template <Element T>
class StaticIndexView {
 public:
  // The block search that the queries use unless told otherwise: the fastest that this
  // processor runs for T, chosen at run time, at one well-predicted branch a query or a batch.
  static constexpr BlockSearch kDefaultSearch = BlockSearch::kFastest;

  // The elements in one block, and the children of a node (a block of separators).
  static constexpr std::size_t kBlock = detail::IndexLayout<T>::kBlock;
  static constexpr std::size_t kFanout = detail::IndexLayout<T>::kFanout;

  // An empty view: its queries answer 0.
  StaticIndexView() noexcept = default;

  // Opens the index that StaticIndex::write wrote to `file`, checked as `verify` asks, without
  // copying it. `file` must start at an address aligned to 64 bytes (a mapping of the file, for
  // one) and hold the index exactly. Throws std::invalid_argument naming what is wrong: a file
  // empty, truncated or with bytes past the index, misaligned, not an index, of another
  // version, element type or byte order, whose header does not describe its layout, whose
  // levels' last nodes hold other padding than T's highest value (in every mode), whose
  // checksum does not match (from Verify::kChecksum), or whose elements are out of order or
  // separators wrong (Verify::kFull).
  explicit StaticIndexView(std::span<const std::byte> file, Verify verify = Verify::kChecksum) {
    constexpr std::string_view kWho = "StaticIndexView: ";
    if (file.empty()) {
      detail::failFile(kWho, "the file is empty");
    }
    // NOLINTNEXTLINE(*-reinterpret-cast): an address's alignment is its integer's
    if (reinterpret_cast<std::uintptr_t>(file.data()) % detail::kBlockBytes != 0) {
      detail::failFile(kWho, "the file's memory is not aligned to " +
                                 std::to_string(detail::kBlockBytes) + " bytes");
    }
    if (file.size() < detail::kHeaderBytes) {
      detail::failFile(kWho, detail::truncatedHeader(file.size()));
    }
    const auto header = file.first<detail::kHeaderBytes>();
    const Layout layout = detail::checkHeader<T>(header, kWho);
    const std::size_t end = detail::kHeaderBytes + layout.capacity * sizeof(T);
    if (file.size() < end) {
      detail::failFile(kWho, detail::truncatedBlocks(file.size(), end));
    }
    if (file.size() > end) {
      detail::failFile(kWho, "the file has " + std::to_string(file.size() - end) +
                                 " bytes past the index, which ends at byte " +
                                 std::to_string(end));
    }
    // NOLINTNEXTLINE(*-reinterpret-cast): the blocks lie in the file as they lay in memory
    const auto* const elements = reinterpret_cast<const T*>(file.data() + detail::kHeaderBytes);
    detail::checkBlocks<T>(header, {elements, layout.capacity}, layout, verify, kWho);
    elements_ = elements;
    layout_ = layout;
    carried_ = detail::storedChecksum(header);
  }

  // Returns the elements, in sorted order.
  [[nodiscard]] std::span<const T> sorted() const noexcept { return {elements_, size()}; }

  // Returns the number of elements.
  [[nodiscard]] std::size_t size() const noexcept { return layout_.size; }

  // Returns the bytes of memory that the index holds for its elements and separators: a file's
  // bytes after its header.
  [[nodiscard]] std::size_t bytes() const noexcept { return layout_.capacity * sizeof(T); }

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

  // Returns binsearch::binarySearch(sorted(), key): the index of the first element equal to
  // `key` by value, or -1 where none is (a NaN key equals nothing). It reads what lowerBound
  // reads and one element more.
  template <BlockSearch kSearch = kDefaultSearch, Key K>
  [[nodiscard]] std::ptrdiff_t binarySearch(K key) const noexcept {
    const std::ptrdiff_t lower = lowerBound<kSearch>(key);
    if (size() == 0) {
      return -1;
    }
    return static_cast<std::ptrdiff_t>(
        detail::equalAt<T>(elements_, static_cast<std::int64_t>(size()), lower, key));
  }

  // Returns true where some element equals `key` by value: binarySearch(key) >= 0.
  template <BlockSearch kSearch = kDefaultSearch, Key K>
  [[nodiscard]] bool contains(K key) const noexcept {
    return binarySearch<kSearch>(key) >= 0;
  }

  // Returns {lowerBound(key), upperBound(key)}: the elements equal to `key` by value are
  // sorted()[lower] ... sorted()[upper - 1], none where the two are equal. Both bounds descend
  // together, a level at a time, so that their loads overlap and a node they share is fetched
  // once for both.
  template <BlockSearch kSearch = kDefaultSearch, Key K>
  [[nodiscard]] Bounds equalRange(K key) const noexcept {
    if constexpr (kSearch == BlockSearch::kFastest) {
      if constexpr (detail::kAvx2PaysFor<T>) {
        if (detail::avx2Runs()) {
          return equalRange<BlockSearch::kAvx2>(key);
        }
      }
      return equalRange<detail::kBaseSearch>(key);
    } else {
      BINARY_SEARCH_ASSERT(blockSearchRuns(kSearch),
                           "this processor does not run the block search");
#if BINARY_SEARCH_HAS_X86_VECTORS
      if constexpr (kSearch == BlockSearch::kAvx2) {
        return findBothAvx2(detail::thresholdOf<false, T>(key), detail::thresholdOf<true, T>(key));
      }
#endif
      return findBoth<kSearch>(detail::thresholdOf<false, T>(key),
                               detail::thresholdOf<true, T>(key));
    }
  }

  // Writes lowerBound(keys[i]) to results[i] for each key and returns how many, as
  // binsearch::lowerBoundEach does: `keys` is any contiguous sized range of keys, `results` one
  // of an integer type that holds size(), with a result for every key (checked in every build,
  // where a violation stops the program with a message naming the call). The
  // queries run in groups, level by level, prefetching each one's next block.
  template <BlockSearch kSearch = kDefaultSearch, class Shape = IndexBatch, KeyRange Keys,
            ResultRange Results>
  [[nodiscard]] std::size_t lowerBoundEach(const Keys& keys, Results&& results) const noexcept {
    return findEachOf<kSearch, Shape, false>(keys, std::forward<Results>(results));
  }

  // upperBound for each key, as lowerBoundEach does for lowerBound.
  template <BlockSearch kSearch = kDefaultSearch, class Shape = IndexBatch, KeyRange Keys,
            ResultRange Results>
  [[nodiscard]] std::size_t upperBoundEach(const Keys& keys, Results&& results) const noexcept {
    return findEachOf<kSearch, Shape, true>(keys, std::forward<Results>(results));
  }

  // Writes the index to `out` in the file format of docs/reference.md: a header of 256 bytes,
  // then bytes() bytes of blocks as they lie in memory, and flushes `out`. Throws
  // std::runtime_error naming the part that `out` failed to take, or the flush that failed: a
  // call that returns has handed every byte to the stream's destination. A view opened from a
  // file writes the checksum that file carried, never one made anew over bytes it may not have
  // checked: a damaged file stays refused by Verify::kChecksum.
  void write(std::ostream& out) const {
    const std::span<const T> blocks(elements_, layout_.capacity);
    detail::writeFile(out, detail::fileHeaderOf(blocks, layout_, carried_), blocks);
  }

 private:
  // StaticIndex makes its view over the blocks it owns with the constructor below, and reads
  // its layout; the file's checks and writing are free functions of detail/index_file.h.
  friend class StaticIndex<T>;
  using Layout = detail::IndexLayout<T>;

  // A view of the blocks at `elements`, laid out by `layout`.
  StaticIndexView(const T* elements, const Layout& layout) noexcept
      : elements_(elements), layout_(layout) {}

  // Returns the index of the first element at or past `threshold`, or what its kind says.
  template <BlockSearch kSearch, class Th>
  [[nodiscard, gnu::always_inline]] std::ptrdiff_t find(Th threshold) const noexcept {
    if (threshold.kind != Th::kFrom || size() == 0) {
      return threshold.kind == Th::kAll ? 0 : static_cast<std::ptrdiff_t>(size());
    }
    const T* const elements = elements_;
    std::size_t node = 0;
    for (std::size_t level = layout_.levels - 1; level != 0; --level) {
      node =
          node * kFanout + detail::countBelow<kSearch, Th>(
                               elements + layout_.offsets[level] + node * kBlock, threshold.value);
    }
    const std::size_t found =
        node * kBlock + detail::countBelow<kSearch, Th>(elements + node * kBlock, threshold.value);
    return static_cast<std::ptrdiff_t>(std::min(found, size()));
  }

  // Returns {find(lower), find(upper)}, for the thresholds of one key's two bounds, descending
  // both a level at a time.
  template <BlockSearch kSearch, class Lower, class Upper>
  [[nodiscard, gnu::always_inline]] Bounds findBoth(Lower lower, Upper upper) const noexcept {
    if (lower.kind != Lower::kFrom || upper.kind != Upper::kFrom || size() == 0) {
      return {find<kSearch>(lower), find<kSearch>(upper)};
    }
    const T* const elements = elements_;
    std::size_t first = 0;  // the lower bound's node
    std::size_t last = 0;   // the upper bound's
    for (std::size_t level = layout_.levels - 1; level != 0; --level) {
      const T* const blocks = elements + layout_.offsets[level];
      first = first * kFanout +
              detail::countBelow<kSearch, Lower>(blocks + first * kBlock, lower.value);
      last =
          last * kFanout + detail::countBelow<kSearch, Upper>(blocks + last * kBlock, upper.value);
    }
    first =
        first * kBlock + detail::countBelow<kSearch, Lower>(elements + first * kBlock, lower.value);
    last =
        last * kBlock + detail::countBelow<kSearch, Upper>(elements + last * kBlock, upper.value);
    return {static_cast<std::ptrdiff_t>(std::min(first, size())),
            static_cast<std::ptrdiff_t>(std::min(last, size()))};
  }

  template <BlockSearch kSearch, bool kUpper, class K>
  [[nodiscard]] std::ptrdiff_t findKey(K key) const noexcept {
    if constexpr (kSearch == BlockSearch::kFastest) {
      if constexpr (detail::kAvx2PaysFor<T>) {
        if (detail::avx2Runs()) {
          return findKey<BlockSearch::kAvx2, kUpper>(key);
        }
      }
      return findKey<detail::kBaseSearch, kUpper>(key);
    } else {
      BINARY_SEARCH_ASSERT(blockSearchRuns(kSearch),
                           "this processor does not run the block search");
#if BINARY_SEARCH_HAS_X86_VECTORS
      if constexpr (kSearch == BlockSearch::kAvx2) {
        return findAvx2(detail::thresholdOf<kUpper, T>(key));
      }
#endif
      return find<kSearch>(detail::thresholdOf<kUpper, T>(key));
    }
  }

#if BINARY_SEARCH_HAS_X86_VECTORS
  // kAvx2's queries, compiled for AVX2 whatever the object's flags, so that the block search
  // (also compiled for AVX2) may be inlined into them.
  template <class Th>
  [[nodiscard, gnu::target("avx2")]] std::ptrdiff_t findAvx2(Th threshold) const noexcept {
    return find<BlockSearch::kAvx2>(threshold);
  }

  template <class Lower, class Upper>
  [[nodiscard, gnu::target("avx2")]] Bounds findBothAvx2(Lower lower, Upper upper) const noexcept {
    return findBoth<BlockSearch::kAvx2>(lower, upper);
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
    if constexpr (kSearch == BlockSearch::kFastest) {
      if constexpr (detail::kAvx2PaysFor<T>) {
        if (detail::avx2Runs()) {
          return findEachOf<BlockSearch::kAvx2, Shape, kUpper>(keys,
                                                               std::forward<Results>(results));
        }
      }
      return findEachOf<detail::kBaseSearch, Shape, kUpper>(keys, std::forward<Results>(results));
    } else {
      BINARY_SEARCH_ASSERT(blockSearchRuns(kSearch),
                           "this processor does not run the block search");
      return detail::answerBatch(
          kUpper ? "binsearch::StaticIndex::upperBoundEach"
                 : "binsearch::StaticIndex::lowerBoundEach",
          keys, std::forward<Results>(results), static_cast<std::int64_t>(size()),
          [this](auto keySpan, auto resultSpan) {
            return this->template findEach<kSearch, Shape, kUpper>(keySpan, resultSpan);
          });
    }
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
          keys, results, size() != 0,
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
        keys, results, size() != 0,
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

  // Answers a full group, level by level, each query prefetching its next block.
  template <BlockSearch kSearch, class Shape, bool kUpper, class Key, class Result>
  [[gnu::always_inline]] void findGroup(std::span<const Key> keys,
                                        std::span<Result> results) const noexcept {
    constexpr std::size_t kGroup = Shape::kGroup;
    using Th = detail::ThresholdFor<kUpper, T>;
    const T* const elements = elements_;
    std::array<Th, kGroup> threshold{};
    std::array<std::size_t, kGroup> node{};
    for (std::size_t q = 0; q < kGroup; ++q) {
      threshold[q] = detail::thresholdOf<kUpper, T>(keys[q]);
    }
    for (std::size_t level = layout_.levels - 1; level != 0; --level) {
      const T* const nodes = elements + layout_.offsets[level];
      const T* const next = elements + layout_.offsets[level - 1];  // offsets[0] is 0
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
      // value with its group, and is answered here.
      results[q] = static_cast<Result>(threshold[q].answer(found, size()));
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
    std::array<Group, detail::kMaxLevels> groups{};
    std::size_t oldest = 0;
    std::size_t count = 0;
  };

  // Adds the group of the keys from `first` to `pipeline`, at the top level.
  template <class Flight>
  void enter(Flight& pipeline, std::size_t first) const noexcept {
    auto& group = pipeline.groups[(pipeline.oldest + pipeline.count) % detail::kMaxLevels];
    for (std::size_t q = 0; q < Flight::kGroup; ++q) {
      group.threshold[q] = detail::thresholdOf<Flight::kIsUpper, T>(pipeline.keys[first + q]);
    }
    group.node.fill(0);
    group.first = first;
    group.level = layout_.levels - 1;
    ++pipeline.count;
  }

  // Advances every group in flight by one level; the oldest, if at the bottom, is answered and
  // leaves.
  template <BlockSearch kSearch, class Flight>
  [[gnu::always_inline]] void step(Flight& pipeline) const noexcept {
    using Th = typename Flight::Th;
    constexpr std::size_t kGroup = Flight::kGroup;
    const T* const elements = elements_;
    const std::size_t start = pipeline.oldest;
    const std::size_t inFlight = pipeline.count;
    for (std::size_t g = 0; g < inFlight; ++g) {
      auto& group = pipeline.groups[(start + g) % detail::kMaxLevels];
      if (group.level == 0) {
        for (std::size_t q = 0; q < kGroup; ++q) {
          const std::size_t found = group.node[q] * kBlock + detail::countBelow<kSearch, Th>(
                                                                 elements + group.node[q] * kBlock,
                                                                 group.threshold[q].value);
          pipeline.results[group.first + q] =
              static_cast<ResultOf<Flight>>(group.threshold[q].answer(found, size()));
        }
        pipeline.oldest = (pipeline.oldest + 1) % detail::kMaxLevels;
        --pipeline.count;
        continue;
      }
      const T* const nodes = elements + layout_.offsets[group.level];
      const T* const next = elements + layout_.offsets[group.level - 1];  // offsets[0] is 0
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

  const T* elements_ = nullptr;
  Layout layout_{};
  // The checksum of the file a view was opened from, which write() writes again: empty for
  // the blocks of a StaticIndex, which built them and so vouches for them.
  std::optional<std::uint64_t> carried_;
};

}  // namespace binsearch

#endif
