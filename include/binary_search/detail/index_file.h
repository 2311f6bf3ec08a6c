#pragma once

// The file of a static index: its header, its checksum, how much of it a view checks (Verify),
// the checks themselves and the writing of a file. docs/reference.md ("The index's file") has
// the table of the header's fields.

#include <binary_search/detail/index_layout.h>

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <numeric>
#include <optional>
#include <ostream>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>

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

}  // namespace binsearch

namespace binsearch::detail {

// The header, in the writer's byte order, followed by the blocks as they lie in memory. Its
// size keeps the blocks on a cache line of a file mapped at a page.
struct FileHeader {
  std::array<char, 8> magic;              // kFileMagic
  std::uint64_t checksum;                 // fileChecksum of every byte after this field
  std::uint32_t version;                  // kFileVersion
  std::uint32_t byteOrder;                // kByteOrderMark, as the writer stores it
  std::array<char, 4> type;               // typeNameOf<T>, zero-padded
  std::uint32_t blockBytes;               // kBlockBytes
  std::uint64_t size;                     // the elements
  std::uint64_t capacity;                 // elements, padding and separators, in elements
  std::uint32_t levels;                   // the bottom level and those above it
  std::uint32_t reserved;                 // zero
  std::array<std::uint64_t, 24> offsets;  // where each level starts, in bytes after the header
  std::uint64_t reserved2;                // zero
};

inline constexpr std::size_t kHeaderBytes = 256;
static_assert(sizeof(FileHeader) == kHeaderBytes && std::is_trivially_copyable_v<FileHeader>,
              "the header has no padding between its fields");
// The checksum covers the bytes from here to the end of the file.
inline constexpr std::size_t kChecksummedFrom = offsetof(FileHeader, version);

// "BSINDEX" and a line feed, which a transfer that rewrites line ends changes.
inline constexpr std::array<char, 8> kFileMagic{'B', 'S', 'I', 'N', 'D', 'E', 'X', '\n'};
inline constexpr std::uint32_t kFileVersion = 1;
// The mark as a reader of the other byte order sees it.
inline constexpr std::uint32_t kByteOrderMark = 0x01020304;
inline constexpr std::uint32_t kOtherByteOrderMark = 0x04030201;

// Returns the name of T in a file: "i" for signed integers, "u" for unsigned ones, "f" for
// floating types, then the bits ("i32", "f64"). The types of one name and one size share files.
template <class T>
[[nodiscard]] constexpr std::array<char, 4> typeNameOf() noexcept {
  std::array<char, 4> name{};
  if constexpr (std::is_floating_point_v<T>) {
    name[0] = 'f';
  } else if constexpr (std::is_signed_v<T>) {
    name[0] = 'i';
  } else {
    name[0] = 'u';
  }
  constexpr std::size_t kBits = sizeof(T) * 8;
  if constexpr (kBits < 10) {
    name[1] = static_cast<char>('0' + kBits);
  } else {
    name[1] = static_cast<char>('0' + kBits / 10);
    name[2] = static_cast<char>('0' + kBits % 10);
  }
  return name;
}

// Returns `name` as text, up to its first zero byte or its fourth; bytes that are not letters
// or digits print as '?', so that a hostile file's name reaches no terminal raw.
[[nodiscard]] inline std::string typeNameText(const std::array<char, 4>& name) {
  std::string text;
  for (const char c : name) {
    if (c == '\0') {
      break;
    }
    const bool plain = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    text += plain ? c : '?';
  }
  return text;
}

// A checksum of 64 bits over 8-byte words in four lanes, so that four multiplications run at
// once. Each word's step is a bijection of its lane's state, and so is each later step and the
// lanes' final mixing: a file that differs from another in one word (one bit, or up to 8 bytes
// in one word) always has another checksum.
class Checksum {
 public:
  explicit constexpr Checksum(std::uint64_t seed) noexcept : lanes_{seed, kLane1, kLane2, kLane3} {}

  // Adds `bytes`; the last word of a tail that is not a multiple of 8 is padded with zeros.
  void add(std::span<const std::byte> bytes) noexcept {
    auto [first, second, third, fourth] = lanes_;
    std::size_t i = 0;
    for (; i + 32 <= bytes.size(); i += 32) {
      first = step(first, wordAt(bytes.data() + i));
      second = step(second, wordAt(bytes.data() + i + 8));
      third = step(third, wordAt(bytes.data() + i + 16));
      fourth = step(fourth, wordAt(bytes.data() + i + 24));
#if defined(__GNUC__)
      // Each lane stays in a register of its own: g++ made the four lanes two SSE2 vectors,
      // which have no 64-bit multiply, and so did clang++ with the lanes held locally (read
      // with objdump -d at -O2).
      asm("" : "+r"(first), "+r"(second), "+r"(third), "+r"(fourth));
#endif
    }
    lanes_ = {first, second, third, fourth};
    for (std::size_t lane = 0; i < bytes.size(); i += 8, ++lane) {
      lanes_[lane] = step(lanes_[lane], wordAt(bytes, i));
    }
    length_ += bytes.size();
  }

  // Returns the checksum of the bytes added.
  [[nodiscard]] constexpr std::uint64_t value() const noexcept {
    return std::accumulate(lanes_.begin(), lanes_.end(), mix(length_),
                           [](std::uint64_t sum, std::uint64_t lane) { return mix(sum ^ lane); });
  }

 private:
  static constexpr std::uint64_t kLane1 = 0x243F6A8885A308D3;  // digits of pi
  static constexpr std::uint64_t kLane2 = 0x13198A2E03707344;
  static constexpr std::uint64_t kLane3 = 0xA4093822299F31D0;
  static constexpr std::uint64_t kMultiplier = 0x9E3779B97F4A7C15;  // odd

  // Returns the 8 bytes at `bytes` as a word: a copy of constant size, which compiles to one
  // load.
  [[nodiscard]] static std::uint64_t wordAt(const std::byte* bytes) noexcept {
    std::uint64_t word = 0;
    std::memcpy(&word, bytes, sizeof word);
    return word;
  }

  // Returns the word at `bytes[at]`, zero-padded past the end.
  [[nodiscard]] static std::uint64_t wordAt(std::span<const std::byte> bytes,
                                            std::size_t at) noexcept {
    std::uint64_t word = 0;
    const std::size_t count = bytes.size() - at < 8 ? bytes.size() - at : 8;
    std::memcpy(&word, bytes.data() + at, count);
    return word;
  }

  [[nodiscard]] static constexpr std::uint64_t step(std::uint64_t lane,
                                                    std::uint64_t word) noexcept {
    lane = (lane ^ word) * kMultiplier;
    return lane ^ (lane >> 32);
  }

  // A bijection that spreads every bit over the word (the finalizer of MurmurHash3).
  [[nodiscard]] static constexpr std::uint64_t mix(std::uint64_t h) noexcept {
    h = (h ^ (h >> 33)) * 0xFF51AFD7ED558CCD;
    h = (h ^ (h >> 33)) * 0xC4CEB9FE1A85EC53;
    return h ^ (h >> 33);
  }

  std::array<std::uint64_t, 4> lanes_;
  std::uint64_t length_ = 0;
};

// Returns the checksum of a file: the header's bytes from kChecksummedFrom, then the blocks.
// The header's are the seed of the blocks' first lane, so that a change in either changes it.
[[nodiscard]] inline std::uint64_t fileChecksum(std::span<const std::byte, kHeaderBytes> header,
                                                std::span<const std::byte> blocks) noexcept {
  Checksum head(0);
  head.add(header.subspan(kChecksummedFrom));
  Checksum all(head.value());
  all.add(blocks);
  return all.value();
}

// Throws std::invalid_argument: `who`, then `fault`.
[[noreturn]] inline void failFile(std::string_view who, const std::string& fault) {
  throw std::invalid_argument(std::string(who) + fault);
}

// The fault of a file of `bytes` bytes, shorter than its header.
[[nodiscard]] inline std::string truncatedHeader(std::size_t bytes) {
  return "the file is truncated: " + std::to_string(bytes) + " bytes, shorter than its " +
         std::to_string(kHeaderBytes) + "-byte header";
}

// The fault of a file of `bytes` bytes, shorter than the `end` that its header gives.
[[nodiscard]] inline std::string truncatedBlocks(std::size_t bytes, std::size_t end) {
  return "the file is truncated: " + std::to_string(bytes) + " bytes, where its header says " +
         std::to_string(end);
}

// Returns the checksum that a file's header holds.
[[nodiscard]] inline std::uint64_t storedChecksum(
    std::span<const std::byte, kHeaderBytes> header) noexcept {
  std::uint64_t stored = 0;
  std::memcpy(&stored, header.data() + offsetof(FileHeader, checksum), sizeof stored);
  return stored;
}

// Returns the header of the file of the index whose blocks, laid out by `layout`, are `blocks`:
// with `carried` as its checksum where there is one (a view's file's own), else one over
// `blocks`.
template <class T>
[[nodiscard]] std::array<std::byte, kHeaderBytes> fileHeaderOf(
    std::span<const T> blocks, const IndexLayout<T>& layout,
    std::optional<std::uint64_t> carried) noexcept {
  FileHeader header{};
  header.magic = kFileMagic;
  header.version = kFileVersion;
  header.byteOrder = kByteOrderMark;
  header.type = typeNameOf<T>();
  header.blockBytes = kBlockBytes;
  header.size = layout.size;
  header.capacity = layout.capacity;
  header.levels = static_cast<std::uint32_t>(layout.levels);
  for (std::size_t level = 0; level < layout.levels; ++level) {
    header.offsets[level] = layout.offsets[level] * sizeof(T);
  }
  const auto image = std::bit_cast<std::array<std::byte, kHeaderBytes>>(header);
  header.checksum = carried ? *carried : fileChecksum(image, std::as_bytes(blocks));
  return std::bit_cast<std::array<std::byte, kHeaderBytes>>(header);
}

// Writes `bytes` to `out`, or throws std::runtime_error naming `part` where `out` fails.
inline void putBytes(std::ostream& out, std::span<const std::byte> bytes, const char* part) {
  // NOLINTNEXTLINE(*-reinterpret-cast): streams take chars
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  if (!out) {
    throw std::runtime_error(std::string("StaticIndex::write: the stream failed to take ") + part +
                             " (" + std::to_string(bytes.size()) + " bytes)");
  }
}

// Writes the file of `header` and `blocks` to `out` and flushes it, or throws
// std::runtime_error naming the part that `out` failed to take, or the flush that failed.
template <class T>
void writeFile(std::ostream& out, std::span<const std::byte, kHeaderBytes> header,
               std::span<const T> blocks) {
  const auto bytes = std::as_bytes(blocks);
  putBytes(out, header, "the header");
  putBytes(out, bytes, "the blocks");
  if (!out.flush()) {
    throw std::runtime_error("StaticIndex::write: the stream failed to flush the file (" +
                             std::to_string(header.size() + bytes.size()) + " bytes)");
  }
}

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

// Returns the layout that `bytes` describes, or throws std::invalid_argument, prefixed by
// `who`, naming the first of its fields that this build cannot read or that does not match
// the layout of its element count.
template <class T>
IndexLayout<T> checkHeader(std::span<const std::byte, kHeaderBytes> bytes, std::string_view who) {
  FileHeader header{};
  std::memcpy(&header, bytes.data(), sizeof header);
  if (header.magic != kFileMagic) {
    failFile(who, "not an index file: its magic number is wrong");
  }
  if (header.byteOrder != kByteOrderMark) {
    failFile(who, header.byteOrder == kOtherByteOrderMark
                      ? "the file is in the other byte order"
                      : "the byte-order mark is not one of a byte order");
  }
  if (header.version != kFileVersion) {
    failFile(who, "the file's format is version " + std::to_string(header.version) +
                      "; this build reads version " + std::to_string(kFileVersion));
  }
  if (header.type != typeNameOf<T>()) {
    failFile(who, "the file holds elements of type " + typeNameText(header.type) + ", not " +
                      typeNameText(typeNameOf<T>()));
  }
  if (header.blockBytes != kBlockBytes) {
    failFile(who, "the file's blocks are " + std::to_string(header.blockBytes) +
                      " bytes; this build's are " + std::to_string(kBlockBytes));
  }
  if (header.reserved != 0 || header.reserved2 != 0) {
    failFile(who, "the header's reserved fields are not zero");
  }
  const auto layout = layoutOf<T>(header.size, kHeaderBytes);
  if (!layout) {
    failFile(who, "the element count " + std::to_string(header.size) +
                      " overflows the size of this machine's memory");
  }
  const std::string count = "its element count " + std::to_string(header.size);
  if (header.capacity != layout->capacity) {
    failFile(who, "the header's capacity " + std::to_string(header.capacity) +
                      " is not the layout's " + std::to_string(layout->capacity) + " for " + count);
  }
  if (header.levels != layout->levels) {
    failFile(who, "the header's " + std::to_string(header.levels) +
                      " levels are not the layout's " + std::to_string(layout->levels) + " for " +
                      count);
  }
  for (std::size_t level = 0; level < header.offsets.size(); ++level) {
    const std::uint64_t expected =
        level < layout->levels ? std::uint64_t{layout->offsets[level]} * sizeof(T) : 0;
    if (header.offsets[level] != expected) {
      failFile(who, "level " + std::to_string(level) + "'s offset " +
                        std::to_string(header.offsets[level]) + " is not the layout's " +
                        std::to_string(expected) + " for " + count);
    }
  }
  return *layout;
}

// Checks `blocks`, laid out by `layout`, as `verify` asks, against the file's `header`, or
// throws std::invalid_argument, prefixed by `who`, naming the first fault.
template <class T>
void checkBlocks(std::span<const std::byte, kHeaderBytes> header, std::span<const T> blocks,
                 const IndexLayout<T>& layout, Verify verify, std::string_view who) {
  constexpr T kPadding = highestOf<T>();
  // In every mode: the separators of each level's last node that stand for no child hold
  // T's highest value, which no query counts, so that a query's node never leaves its level
  // and no query reads outside the blocks, whatever the other separators hold.
  for (std::size_t level = 1; level < layout.levels; ++level) {
    const std::size_t node = layout.last[level];
    for (std::size_t s = 0; s < IndexLayout<T>::kBlock; ++s) {
      const std::size_t slot = layout.slotOf(level, node, s);
      if (layout.pastLastChild(level, node, s) && !sameBits(blocks[slot], kPadding)) {
        failFile(who, "the separator at element " + std::to_string(slot) +
                          ", past its level's last child, is not T's highest value");
      }
    }
  }
  if (verify == Verify::kHeader) {
    return;
  }
  const std::uint64_t stored = storedChecksum(header);
  const std::uint64_t sum = fileChecksum(header, std::as_bytes(blocks));
  if (sum != stored) {
    failFile(who, "the checksum does not match: the header holds " + std::to_string(stored) +
                      ", the file's bytes give " + std::to_string(sum));
  }
  if (verify == Verify::kChecksum) {
    return;
  }
  if (const auto fault = orderFault(blocks.first(layout.size))) {
    failFile(who, "the elements are not sorted: " + *fault);
  }
  for (std::size_t i = layout.size; i < layout.bottomEnd(); ++i) {
    if (!sameBits(blocks[i], kPadding)) {
      failFile(who, "the padding at element " + std::to_string(i) + " is not T's highest value");
    }
  }
  forEachSeparator(layout, [&](std::size_t slot, std::size_t first) {
    if (!sameBits(blocks[slot], first < layout.size ? blocks[first] : kPadding)) {
      failFile(who, "the separator at element " + std::to_string(slot) +
                        " is not the first element under its child");
    }
  });
}

}  // namespace binsearch::detail
