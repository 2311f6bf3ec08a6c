// Builds an index once, saves it, and answers from the saved file through a memory mapping,
// without building it again: what a service that restarts, or many processes sharing one
// index, would do. POSIX (mmap); run as `index_file PATH`, which it creates or replaces.
#include <binary_search/static_index.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <fstream>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// A read-only mapping of a whole file, unmapped when it goes. mmap puts it at a page boundary,
// as StaticIndexView asks (64 bytes at least).
class Mapping {
 public:
  explicit Mapping(const char* path) {
    const int fd = ::open(path, O_RDONLY);
    struct stat status {};
    if (fd < 0 || ::fstat(fd, &status) != 0) {
      throw std::runtime_error(std::string("cannot open ") + path);
    }
    size_ = static_cast<std::size_t>(status.st_size);
    // An empty file cannot be mapped; its view refuses it ("the file is empty").
    data_ = size_ == 0 ? nullptr : ::mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, fd, 0);
    ::close(fd);
    if (data_ == MAP_FAILED) {
      throw std::runtime_error(std::string("cannot map ") + path);
    }
  }
  Mapping(const Mapping&) = delete;
  Mapping(Mapping&&) = delete;
  Mapping& operator=(const Mapping&) = delete;
  Mapping& operator=(Mapping&&) = delete;
  ~Mapping() {
    if (data_ != nullptr) {
      ::munmap(data_, size_);
    }
  }

  [[nodiscard]] std::span<const std::byte> bytes() const {
    return {static_cast<const std::byte*>(data_), size_};
  }

 private:
  void* data_ = nullptr;
  std::size_t size_ = 0;
};

}  // namespace

int main(int argc, char** argv) try {
  if (argc != 2) {
    std::fputs("usage: index_file PATH\n", stderr);
    return 1;
  }
  const char* const path = argv[1];
  {
    // Built once: the even numbers below 2,000,000.
    std::vector<std::int32_t> evens(1'000'000);
    for (std::size_t i = 0; i < evens.size(); ++i) {
      evens[i] = static_cast<std::int32_t>(2 * i);
    }
    const binsearch::StaticIndex<std::int32_t> index{std::span<const std::int32_t>(evens)};
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    index.write(out);  // writes and flushes; throws std::runtime_error where the stream fails
    out.close();       // closing can still fail (a disk that reports late): check it too
    if (!out) {
      throw std::runtime_error(std::string("cannot close ") + path);
    }
  }
  // Opened anywhere later: the view checks the header and the checksum (one pass over the
  // file), then answers from the mapped pages, which processes mapping the file share.
  const Mapping mapping(path);
  const binsearch::StaticIndexView<std::int32_t> view(mapping.bytes());
  std::printf("%zu elements; 1001 goes at index %td\n", view.size(), view.lowerBound(1001));
  return 0;
} catch (const std::exception& error) {
  std::fprintf(stderr, "index_file: %s\n", error.what());
  return 1;
}
