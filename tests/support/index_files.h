#pragma once

// Index files in memory for the tests and the fuzz target: the bytes that StaticIndex::write
// writes, a copy of them at an address aligned as a mapping is (or off it), and a checksum
// remade after a test changes them.

#include <binary_search/static_index.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <span>
#include <sstream>
#include <string>
#include <string_view>

namespace index_files {

// Returns the file that `index` writes.
template <class Index>
std::string fileOf(const Index& index) {
  std::ostringstream out(std::ios::binary);
  index.write(out);
  return std::move(out).str();
}

// A copy of a file's bytes starting `shift` bytes past a 64-byte boundary, in memory of exactly
// their size, so that AddressSanitizer sees a read past the end.
class Aligned {
 public:
  explicit Aligned(std::string_view bytes, std::size_t shift = 0)
      : memory_(static_cast<std::byte*>(
            ::operator new (bytes.size() + shift, std::align_val_t{kAlignment}))),
        shift_(shift),
        size_(bytes.size()) {
    std::memcpy(memory_.get() + shift, bytes.data(), bytes.size());
  }

  [[nodiscard]] std::span<const std::byte> bytes() const { return {memory_.get() + shift_, size_}; }

 private:
  static constexpr std::size_t kAlignment = 64;
  struct Free {
    void operator()(std::byte* memory) const {
      ::operator delete (memory, std::align_val_t{kAlignment});
    }
  };
  std::unique_ptr<std::byte, Free> memory_;
  std::size_t shift_;
  std::size_t size_;
};

// Writes `value` over the bytes of `file` at `offset`.
template <class U>
void put(std::string& file, std::size_t offset, U value) {
  std::memcpy(file.data() + offset, &value, sizeof value);
}

// Remakes the checksum of `file` (at least a header long), so that the changes a test made
// reach the checks behind it.
inline void reseal(std::string& file) {
  const auto* const bytes =
      reinterpret_cast<const std::byte*>(file.data());  // NOLINT(*-reinterpret-cast)
  const std::span<const std::byte> all(bytes, file.size());
  put(file, offsetof(binsearch::detail::FileHeader, checksum),
      binsearch::detail::fileChecksum(all.first<binsearch::detail::kHeaderBytes>(),
                                      all.subspan(binsearch::detail::kHeaderBytes)));
}

}  // namespace index_files
