#pragma once

// Index files in memory for the tests and the fuzz target: the bytes that StaticIndex::write
// writes, a copy of them at an address aligned as a mapping is (or off it), a copy that ends
// right before a page that may not be read, and a checksum remade after a test changes them.

#include <binary_search/static_index.h>

#if __has_include(<sys/mman.h>)
#include <sys/mman.h>
#include <unistd.h>
#endif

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

#if __has_include(<sys/mman.h>)
// A copy of a file's bytes that ends right before a page that may not be read (PROT_NONE), so
// that a read past the end faults without a sanitizer. A file's size is a multiple of 64 bytes,
// so the copy starts at a 64-byte boundary, as a view needs.
class Guarded {
 public:
  static constexpr bool kAvailable = true;

  explicit Guarded(std::string_view bytes) {
    const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    const std::size_t pages = (bytes.size() + page - 1) / page;
    size_ = (pages + 1) * page;
    void* const memory =
        ::mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) {
      throw std::bad_alloc();
    }
    memory_ = static_cast<std::byte*>(memory);
    std::byte* const guard = memory_ + pages * page;
    ::mprotect(guard, page, PROT_NONE);
    data_ = guard - bytes.size();
    std::memcpy(data_, bytes.data(), bytes.size());
    bytesSize_ = bytes.size();
  }
  Guarded(const Guarded&) = delete;
  Guarded& operator=(const Guarded&) = delete;
  Guarded(Guarded&&) = delete;
  Guarded& operator=(Guarded&&) = delete;
  ~Guarded() { ::munmap(memory_, size_); }

  [[nodiscard]] std::span<const std::byte> bytes() const { return {data_, bytesSize_}; }

 private:
  std::byte* memory_ = nullptr;
  std::size_t size_ = 0;
  std::byte* data_ = nullptr;
  std::size_t bytesSize_ = 0;
};
#else
// Where there is no mmap, no guard page: the tests that need one skip, naming it.
class Guarded {
 public:
  static constexpr bool kAvailable = false;
};
#endif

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
