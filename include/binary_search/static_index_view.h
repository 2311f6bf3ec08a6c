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

// How much of a file StaticIndexView checks before it answers:
// - kHeader: the header alone, in time that does not grow with the file; the queries then read
//   only inside the file, but a body corrupted after the header may answer wrong;
// - kChecksum: the header and the checksum of the whole file, in one pass over it;
// - kFull: the checksum, and everything the queries rely on: the elements in order, without a
//   NaN, the padding after them, and each separator the element it stands for.
// (The lower-case names are the spellings of 3.7, kept for one version.)
enum class Verify {
  kHeader,
  kChecksum,
  kFull,
  header [[deprecated("use Verify::kHeader")]] = kHeader,
  checksum [[deprecated("use Verify::kChecksum")]] = kChecksum,
  full [[deprecated("use Verify::kFull")]] = kFull,
};

// Both bounds of a key, as equalRange answers them: the elements equal to it are those from
// `lower` up to, not including, `upper`. `auto [lower, upper] = index.equalRange(key)` binds them.
struct Bounds {
  std::ptrdiff_t lower = 0;
  std::ptrdiff_t upper = 0;

  friend constexpr bool operator==(const Bounds&, const Bounds&) noexcept = default;
};

namespace detail {

// Returns what is wrong with the order of `sorted`, naming its first element out of order (one
// less than the element before it, or a NaN), or nothing where it is sorted.
template <class T>
[[nodiscard]] std::optional<std::string> orderFault(std::span<const T> sorted) {
  for (std::size_t i = 0; i < sorted.size(); ++i) {
    if (isNaN(sorted[i])) {
      return "element " + std::to_string(i) + " is NaN";
    }
    if (i != 0 && !(sorted[i - 1] <= sorted[i])) {
      return "element " + std::to_string(i) + " is less than element " + std::to_string(i - 1);
    }
  }
  return std::nullopt;
}

// Returns whether `a` and `b` hold the same bits (-0.0 and 0.0 do not).
template <class T>
[[nodiscard]] constexpr bool sameBits(T a, T b) noexcept {
  if constexpr (std::is_floating_point_v<T>) {
    using Bits = std::conditional_t<sizeof(T) == 4, std::uint32_t, std::uint64_t>;
    return std::bit_cast<Bits>(a) == std::bit_cast<Bits>(b);
  } else {
    return a == b;
  }
}

}  // namespace detail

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
  static constexpr std::size_t kBlock = detail::kBlockBytes / sizeof(T);
  static constexpr std::size_t kFanout = kBlock + 1;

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
      fail(kWho, "the file is empty");
    }
    // NOLINTNEXTLINE(*-reinterpret-cast): an address's alignment is its integer's
    if (reinterpret_cast<std::uintptr_t>(file.data()) % detail::kBlockBytes != 0) {
      fail(kWho,
           "the file's memory is not aligned to " + std::to_string(detail::kBlockBytes) + " bytes");
    }
    if (file.size() < detail::kHeaderBytes) {
      fail(kWho, truncatedHeader(file.size()));
    }
    const auto header = file.first<detail::kHeaderBytes>();
    const Layout layout = checkHeader(header, kWho);
    const std::size_t end = detail::kHeaderBytes + layout.capacity * sizeof(T);
    if (file.size() < end) {
      fail(kWho, truncatedBlocks(file.size(), end));
    }
    if (file.size() > end) {
      fail(kWho, "the file has " + std::to_string(file.size() - end) +
                     " bytes past the index, which ends at byte " + std::to_string(end));
    }
    // NOLINTNEXTLINE(*-reinterpret-cast): the blocks lie in the file as they lay in memory
    const auto* const elements = reinterpret_cast<const T*>(file.data() + detail::kHeaderBytes);
    checkBlocks(header, {elements, layout.capacity}, layout, verify, kWho);
    elements_ = elements;
    layout_ = layout;
    carried_ = storedChecksum(header);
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
  // sorted()[lower] ... sorted()[upper - 1], none where the two are equal.
  template <BlockSearch kSearch = kDefaultSearch, Key K>
  [[nodiscard]] Bounds equalRange(K key) const noexcept {
    return {lowerBound<kSearch>(key), upperBound<kSearch>(key)};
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
    const auto header = headerOf();
    const auto blocks = std::as_bytes(std::span<const T>(elements_, layout_.capacity));
    put(out, std::span<const std::byte>(header), "the header");
    put(out, blocks, "the blocks");
    if (!out.flush()) {
      throw std::runtime_error("StaticIndex::write: the stream failed to flush the file (" +
                               std::to_string(header.size() + blocks.size()) + " bytes)");
    }
  }

 private:
  friend class StaticIndex<T>;
  using Layout = detail::IndexLayout<T>;

  // A view of the blocks at `elements`, laid out by `layout`.
  StaticIndexView(const T* elements, const Layout& layout) noexcept
      : elements_(elements), layout_(layout) {}

  [[noreturn]] static void fail(std::string_view who, const std::string& fault) {
    throw std::invalid_argument(std::string(who) + fault);
  }

  [[nodiscard]] static std::string truncatedHeader(std::size_t bytes) {
    return "the file is truncated: " + std::to_string(bytes) + " bytes, shorter than its " +
           std::to_string(detail::kHeaderBytes) + "-byte header";
  }

  [[nodiscard]] static std::string truncatedBlocks(std::size_t bytes, std::size_t end) {
    return "the file is truncated: " + std::to_string(bytes) + " bytes, where its header says " +
           std::to_string(end);
  }

  // Returns the header of this index's file, its checksum included.
  [[nodiscard]] std::array<std::byte, detail::kHeaderBytes> headerOf() const noexcept {
    detail::FileHeader header{};
    header.magic = detail::kFileMagic;
    header.version = detail::kFileVersion;
    header.byteOrder = detail::kByteOrderMark;
    header.type = detail::typeNameOf<T>();
    header.blockBytes = detail::kBlockBytes;
    header.size = layout_.size;
    header.capacity = layout_.capacity;
    header.levels = static_cast<std::uint32_t>(layout_.levels);
    for (std::size_t level = 0; level < layout_.levels; ++level) {
      header.offsets[level] = layout_.offsets[level] * sizeof(T);
    }
    const auto image = std::bit_cast<std::array<std::byte, detail::kHeaderBytes>>(header);
    header.checksum =
        carried_ ? *carried_
                 : detail::fileChecksum(
                       image, std::as_bytes(std::span<const T>(elements_, layout_.capacity)));
    return std::bit_cast<std::array<std::byte, detail::kHeaderBytes>>(header);
  }

  // Returns the checksum that a file's header holds.
  [[nodiscard]] static std::uint64_t storedChecksum(
      std::span<const std::byte, detail::kHeaderBytes> header) noexcept {
    std::uint64_t stored = 0;
    std::memcpy(&stored, header.data() + offsetof(detail::FileHeader, checksum), sizeof stored);
    return stored;
  }

  // Writes `bytes` to `out`, or throws std::runtime_error naming `part` where `out` fails.
  static void put(std::ostream& out, std::span<const std::byte> bytes, const char* part) {
    // NOLINTNEXTLINE(*-reinterpret-cast): streams take chars
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out) {
      throw std::runtime_error(std::string("StaticIndex::write: the stream failed to take ") +
                               part + " (" + std::to_string(bytes.size()) + " bytes)");
    }
  }

  // Returns the layout that `bytes` describes, or throws std::invalid_argument, prefixed by
  // `who`, naming the first of its fields that this build cannot read or that does not match
  // the layout of its element count.
  static Layout checkHeader(std::span<const std::byte, detail::kHeaderBytes> bytes,
                            std::string_view who) {
    detail::FileHeader header{};
    std::memcpy(&header, bytes.data(), sizeof header);
    if (header.magic != detail::kFileMagic) {
      fail(who, "not an index file: its magic number is wrong");
    }
    if (header.byteOrder != detail::kByteOrderMark) {
      fail(who, header.byteOrder == detail::kOtherByteOrderMark
                    ? "the file is in the other byte order"
                    : "the byte-order mark is not one of a byte order");
    }
    if (header.version != detail::kFileVersion) {
      fail(who, "the file's format is version " + std::to_string(header.version) +
                    "; this build reads version " + std::to_string(detail::kFileVersion));
    }
    if (header.type != detail::typeNameOf<T>()) {
      fail(who, "the file holds elements of type " + detail::typeNameText(header.type) + ", not " +
                    detail::typeNameText(detail::typeNameOf<T>()));
    }
    if (header.blockBytes != detail::kBlockBytes) {
      fail(who, "the file's blocks are " + std::to_string(header.blockBytes) +
                    " bytes; this build's are " + std::to_string(detail::kBlockBytes));
    }
    if (header.reserved != 0 || header.reserved2 != 0) {
      fail(who, "the header's reserved fields are not zero");
    }
    const auto layout = detail::layoutOf<T>(header.size, detail::kHeaderBytes);
    if (!layout) {
      fail(who, "the element count " + std::to_string(header.size) +
                    " overflows the size of this machine's memory");
    }
    const std::string count = "its element count " + std::to_string(header.size);
    if (header.capacity != layout->capacity) {
      fail(who, "the header's capacity " + std::to_string(header.capacity) +
                    " is not the layout's " + std::to_string(layout->capacity) + " for " + count);
    }
    if (header.levels != layout->levels) {
      fail(who, "the header's " + std::to_string(header.levels) + " levels are not the layout's " +
                    std::to_string(layout->levels) + " for " + count);
    }
    for (std::size_t level = 0; level < header.offsets.size(); ++level) {
      const std::uint64_t expected =
          level < layout->levels ? std::uint64_t{layout->offsets[level]} * sizeof(T) : 0;
      if (header.offsets[level] != expected) {
        fail(who, "level " + std::to_string(level) + "'s offset " +
                      std::to_string(header.offsets[level]) + " is not the layout's " +
                      std::to_string(expected) + " for " + count);
      }
    }
    return *layout;
  }

  // Checks `blocks`, laid out by `layout`, as `verify` asks, against the file's `header`, or
  // throws std::invalid_argument, prefixed by `who`, naming the first fault.
  static void checkBlocks(std::span<const std::byte, detail::kHeaderBytes> header,
                          std::span<const T> blocks, const Layout& layout, Verify verify,
                          std::string_view who) {
    constexpr T kPadding = detail::highestOf<T>();
    // In every mode: the separators of each level's last node that stand for no child hold
    // T's highest value, which no query counts, so that a query's node never leaves its level
    // and no query reads outside the blocks, whatever the other separators hold.
    for (std::size_t level = 1; level < layout.levels; ++level) {
      const std::size_t node = layout.last[level];
      for (std::size_t s = 0; s < kBlock; ++s) {
        const std::size_t slot = layout.offsets[level] + node * kBlock + s;
        if (node * kFanout + s + 1 > layout.last[level - 1] &&
            !detail::sameBits(blocks[slot], kPadding)) {
          fail(who, "the separator at element " + std::to_string(slot) +
                        ", past its level's last child, is not T's highest value");
        }
      }
    }
    if (verify == Verify::kHeader) {
      return;
    }
    const std::uint64_t stored = storedChecksum(header);
    const std::uint64_t sum = detail::fileChecksum(header, std::as_bytes(blocks));
    if (sum != stored) {
      fail(who, "the checksum does not match: the header holds " + std::to_string(stored) +
                    ", the file's bytes give " + std::to_string(sum));
    }
    if (verify == Verify::kChecksum) {
      return;
    }
    if (const auto fault = detail::orderFault(blocks.first(layout.size))) {
      fail(who, "the elements are not sorted: " + *fault);
    }
    for (std::size_t i = layout.size; i < layout.bottomEnd(); ++i) {
      if (!detail::sameBits(blocks[i], kPadding)) {
        fail(who, "the padding at element " + std::to_string(i) + " is not T's highest value");
      }
    }
    detail::forEachSeparator(layout, [&](std::size_t slot, std::size_t first) {
      if (!detail::sameBits(blocks[slot], first < layout.size ? blocks[first] : kPadding)) {
        fail(who, "the separator at element " + std::to_string(slot) +
                      " is not the first element under its child");
      }
    });
  }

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
