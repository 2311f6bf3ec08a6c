#pragma once

// Where the levels of a static index lie in its storage: computed once for the build, and again
// to check a file against the element count in its header.

#include <binary_search/detail/block_search.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <utility>

namespace binsearch::detail {

// No index has more levels: each multiplies the elements by at least 9 (the fanout of a block of
// 8-byte elements), and 9^21 blocks exceed any 64-bit memory.
inline constexpr std::size_t kMaxLevels = 24;

// Returns `value`, an unsigned count that its caller has checked fits, as std::size_t (a cast
// that is no cast where std::size_t is std::uint64_t, and so a template).
template <class From>
[[nodiscard]] constexpr std::size_t toSize(From value) noexcept {
  return static_cast<std::size_t>(value);
}

// The levels of an index of T: the bottom level, of the elements and the padding after them,
// starts at 0, and each level above starts after the one below. A node of level l is a block
// of separators; its children are blocks of level l - 1.
template <class T>
struct IndexLayout {
  static constexpr std::size_t kBlock = kBlockBytes / sizeof(T);
  static constexpr std::size_t kFanout = kBlock + 1;

  std::size_t size = 0;      // the elements
  std::size_t levels = 0;    // the bottom level and those above it
  std::size_t capacity = 0;  // elements, padding and separators, in elements of T
  std::array<std::size_t, kMaxLevels> offsets{};  // where each level starts, in elements
  std::array<std::size_t, kMaxLevels> last{};     // the last block of each level

  // Returns where the bottom level ends: its elements, then padding to the end of a block.
  [[nodiscard]] constexpr std::size_t bottomEnd() const noexcept {
    return levels > 1 ? offsets[1] : capacity;
  }

  // Returns the child that separator `s` of `node` stands for: the block of the level below
  // whose first element it copies.
  [[nodiscard]] static constexpr std::size_t childOf(std::size_t node, std::size_t s) noexcept {
    return node * kFanout + s + 1;
  }

  // Returns whether separator `s` of `node`, of level `level` >= 1, stands for no child: its
  // child lies past the last block of the level below, so that it is padding.
  [[nodiscard]] constexpr bool pastLastChild(std::size_t level, std::size_t node,
                                             std::size_t s) const noexcept {
    return childOf(node, s) > last[level - 1];
  }

  // Returns where separator `s` of `node` of level `level` lies, in elements.
  [[nodiscard]] constexpr std::size_t slotOf(std::size_t level, std::size_t node,
                                             std::size_t s) const noexcept {
    return offsets[level] + node * kBlock + s;
  }
};

// Returns the layout of an index of `size` elements of T, or nothing where its bytes, with
// `reserve` bytes more, do not fit in std::size_t.
template <class T>
[[nodiscard]] constexpr std::optional<IndexLayout<T>> layoutOf(std::uint64_t size,
                                                               std::size_t reserve) noexcept {
  using Layout = IndexLayout<T>;
  Layout layout;
  if (!std::in_range<std::size_t>(size)) {
    return std::nullopt;
  }
  layout.size = toSize(size);
  if (size == 0) {
    return layout;
  }
  std::uint64_t blocks = size / Layout::kBlock + (size % Layout::kBlock != 0 ? 1 : 0);
  std::uint64_t total = 0;  // blocks of all levels so far; cannot wrap, as blocks <= 2^61
  // (offsets may wrap for sizes whose bytes do not fit, which the check below refuses)
  while (true) {
    layout.offsets[layout.levels] = toSize(total * Layout::kBlock);
    layout.last[layout.levels] = toSize(blocks - 1);
    total += blocks;
    ++layout.levels;
    if (blocks == 1) {
      break;
    }
    blocks = blocks / Layout::kFanout + (blocks % Layout::kFanout != 0 ? 1 : 0);
  }
  constexpr std::uint64_t kMaxBytes = std::numeric_limits<std::size_t>::max();
  if (total > (kMaxBytes - reserve) / kBlockBytes) {  // reserve <= kMaxBytes, a std::size_t
    return std::nullopt;
  }
  layout.capacity = toSize(total * Layout::kBlock);
  return layout;
}

// Calls `visit(slot, first)` for each separator of an index laid out by `layout`: `slot` is where
// it lies in the storage, `first` the index of the element that it copies, the first under its
// child; `first` >= the size where that child lies past the end, and the separator is padding.
template <class T, class Visit>
constexpr void forEachSeparator(const IndexLayout<T>& layout, Visit visit) {
  using Layout = IndexLayout<T>;
  std::size_t span = Layout::kBlock;  // the elements under one block of the level below
  for (std::size_t level = 1; level < layout.levels; ++level) {
    for (std::size_t node = 0; node <= layout.last[level]; ++node) {
      for (std::size_t s = 0; s < Layout::kBlock; ++s) {
        const std::size_t first =
            layout.pastLastChild(level, node, s) ? layout.size : Layout::childOf(node, s) * span;
        visit(layout.slotOf(level, node, s), first);
      }
    }
    span *= Layout::kFanout;
  }
}

}  // namespace binsearch::detail
