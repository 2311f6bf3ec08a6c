#pragma once

// The file format of a static index: its header and its checksum. docs/reference.md ("The
// index's file") has the table of the header's fields.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <numeric>
#include <span>
#include <string>
#include <type_traits>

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
    std::size_t i = 0;
    for (; i + 32 <= bytes.size(); i += 32) {
      for (std::size_t lane = 0; lane < 4; ++lane) {
        std::uint64_t word = 0;  // a copy of constant size, which compiles to one load
        std::memcpy(&word, bytes.data() + i + lane * 8, sizeof word);
        lanes_[lane] = step(lanes_[lane], word);
      }
    }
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

}  // namespace binsearch::detail
