#pragma once

// StaticIndex: sorted data laid out for the cache, for arrays that are searched many times and
// never change between searches.

#include <binary_search/detail/cxx20.h>
#include <binary_search/static_index_view.h>

#ifdef BINARY_SEARCH_HAS_CXX20
#include <algorithm>
#include <array>
#include <cstddef>
#include <istream>
#include <memory>
#include <new>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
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
// type. Queries are const and noexcept and write nothing but their results, so that many
// threads may query one index at once. They are StaticIndexView's: view() lends them without
// the storage.
//
// Each query takes how it searches a block as its first template argument, `kSearch`. Its
// default, BlockSearch::kFastest, chooses at run time the fastest form that the processor runs
// for T, the same under every compiler flag; another forces one form. The memory's layout is
// the same for every form, so an index built in one object answers right in another compiled
// with other flags.
template <Element T>
class StaticIndex : private StaticIndexView<T> {
  using View = StaticIndexView<T>;

 public:
  using View::kBlock;
  using View::kDefaultSearch;
  using View::kFanout;

  // An empty index: its queries answer 0.
  StaticIndex() noexcept = default;

  // Copies `items`, sorted, into a new index, in one pass that also checks the order, in the pages
  // that `pages` asks for. Throws std::invalid_argument, naming the first index out of order, where
  // an element is less than the one before it or is a NaN, and std::bad_alloc where the memory
  // cannot be had (nothing is leaked either way).
  explicit StaticIndex(std::span<const T> items, Pages pages = Pages::kHuge) : pages_(pages) {
    if (items.empty()) {
      return;
    }
    const auto layout = detail::layoutOf<T>(items.size(), 0);
    if (!layout) {
      throw std::bad_alloc();
    }
    storage_ = detail::allocateBlocks<T>(layout->capacity, pages_);
    T* const elements = storage_.get();
    constexpr T kPadding = detail::highestOf<T>();
    // One pass copies and checks: !(a <= b) holds where b is less than a or either is a NaN, so
    // the first element it flags is the first out of order. Without a branch in it, the
    // compilers may vectorize the pass; a second looks for that element only to name it.
    bool disordered = detail::isNaN(items[0]);
    elements[0] = items[0];  // NOLINT(clang-analyzer-cplusplus.NewDelete): capacity > 0
    for (std::size_t i = 1; i < items.size(); ++i) {
      elements[i] = items[i];
      disordered |= !(items[i - 1] <= items[i]);
    }
    if (disordered) {
      throw std::invalid_argument("StaticIndex: the elements are not sorted: " +
                                  detail::orderFault(items).value_or("?"));
    }
    std::fill(elements + items.size(), elements + layout->bottomEnd(), kPadding);
    detail::forEachSeparator(*layout, [&](std::size_t slot, std::size_t first) {
      elements[slot] = first < items.size() ? elements[first] : kPadding;
    });
    adopt(*layout);
  }

  StaticIndex(const StaticIndex& other) : View(), pages_(other.pages_) {
    if (other.bytes() != 0) {
      storage_ = detail::allocateBlocks<T>(other.layout_.capacity, pages_);
      std::copy_n(other.storage_.get(), other.layout_.capacity, storage_.get());
      adopt(other.layout_);
    }
  }

  StaticIndex(StaticIndex&& other) noexcept
      : View(std::exchange(other.asView(), View{})),
        pages_(other.pages_),
        storage_(std::move(other.storage_)) {}

  StaticIndex& operator=(const StaticIndex& other) {
    if (this != &other) {
      StaticIndex copy(other);
      *this = std::move(copy);
    }
    return *this;
  }

  StaticIndex& operator=(StaticIndex&& other) noexcept {
    asView() = std::exchange(other.asView(), View{});
    pages_ = other.pages_;
    storage_ = std::move(other.storage_);
    return *this;
  }

  ~StaticIndex() = default;

  // Reads back an index that write() wrote, checked as Verify::kFull checks a view, into memory
  // of its own in the pages that `pages` asks for, as the constructor does. Throws
  // std::invalid_argument naming what is wrong with the file, as StaticIndexView does,
  // std::runtime_error where `in` fails, and std::bad_alloc where the memory cannot be had. Reads
  // the blocks in pieces, so that a header that claims more than the stream holds costs no more
  // memory than the stream's bytes.
  [[nodiscard]] static StaticIndex read(std::istream& in, Pages pages = Pages::kHuge) {
    constexpr std::string_view kWho = "StaticIndex::read: ";
    std::array<std::byte, detail::kHeaderBytes> header{};
    const std::size_t got = readInto(in, header);
    if (got == 0) {
      detail::failFile(kWho, "the file is empty");
    }
    if (got < header.size()) {
      detail::failFile(kWho, detail::truncatedHeader(got));
    }
    const auto layout = detail::checkHeader<T>(header, kWho);
    constexpr std::size_t kPiece = (std::size_t{1} << 20) / sizeof(T);
    std::vector<T> blocks;
    while (blocks.size() < layout.capacity) {
      const std::size_t start = blocks.size();
      blocks.resize(start + std::min(kPiece, layout.capacity - start));
      const std::size_t arrived =
          readInto(in, std::as_writable_bytes(std::span(blocks).subspan(start)));
      if (arrived != (blocks.size() - start) * sizeof(T)) {
        detail::failFile(kWho,
                         detail::truncatedBlocks(header.size() + start * sizeof(T) + arrived,
                                                 header.size() + layout.capacity * sizeof(T)));
      }
    }
    if (in.peek() != std::istream::traits_type::eof()) {
      detail::failFile(kWho, "the file has bytes past the index, which ends at byte " +
                                 std::to_string(header.size() + layout.capacity * sizeof(T)));
    }
    detail::checkBlocks<T>(header, blocks, layout, Verify::kFull, kWho);
    StaticIndex index;
    index.pages_ = pages;
    if (layout.capacity != 0) {
      index.storage_ = detail::allocateBlocks<T>(layout.capacity, index.pages_);
      std::copy(blocks.begin(), blocks.end(), index.storage_.get());
      index.adopt(layout);
    }
    return index;
  }

  // Returns a view of this index, valid while the index lives unchanged.
  [[nodiscard]] View view() const noexcept { return asView(); }

  using View::binarySearch;
  using View::bytes;
  using View::contains;
  using View::equalRange;
  using View::lowerBound;
  using View::lowerBoundEach;
  using View::size;
  using View::sorted;
  using View::upperBound;
  using View::upperBoundEach;
  using View::write;

 private:
  [[nodiscard]] View& asView() noexcept { return *this; }
  [[nodiscard]] const View& asView() const noexcept { return *this; }

  // Points the queries at the storage, laid out by `layout`.
  void adopt(const detail::IndexLayout<T>& layout) noexcept {
    asView() = View(storage_.get(), layout);
  }

  // Reads `bytes` from `in`, returning how many it got before the end; throws
  // std::runtime_error where the stream fails otherwise.
  static std::size_t readInto(std::istream& in, std::span<std::byte> bytes) {
    // NOLINTNEXTLINE(*-reinterpret-cast): streams take chars
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (in.bad()) {
      throw std::runtime_error("StaticIndex::read: the stream failed");
    }
    return static_cast<std::size_t>(in.gcount());
  }

  Pages pages_ = Pages::kHuge;
  std::unique_ptr<T[], detail::BlockDelete> storage_;  // NOLINT(*-avoid-c-arrays): owns an array
};

}  // namespace binsearch

#endif
