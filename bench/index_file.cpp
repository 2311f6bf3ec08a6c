// Writes one StaticIndex to a file, maps the file and opens it as a StaticIndexView, and times
// the writing, the opening in each mode and the view's queries beside the index's own.
// tools/measure_file.sh runs it in fresh processes; each run prints one line of JSON.
//
// Usage: index_file int32|uint64 ELEMENTS FILE

#include <binary_search/static_index.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <fstream>
#include <iostream>
#include <span>
#include <string>
#include <vector>

#include "context.h"
#include "index_data.h"

namespace {

constexpr std::size_t kKeys = std::size_t{1} << 20;
constexpr std::size_t kBlock = 4096;  // keys a form answers before the next form's turn
constexpr std::size_t kRounds = 8;
constexpr std::uint64_t kSeed = 20261214;

double nanosecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
}

// Returns the median of `values`.
double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// A read-only mapping of a whole file.
class Mapping {
 public:
  explicit Mapping(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY);
    struct stat status {};
    if (fd < 0 || ::fstat(fd, &status) != 0) {
      throw std::runtime_error("cannot open " + path);
    }
    size_ = static_cast<std::size_t>(status.st_size);
    data_ = ::mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, fd, 0);
    ::close(fd);
    if (data_ == MAP_FAILED) {
      throw std::runtime_error("cannot map " + path);
    }
  }
  Mapping(const Mapping&) = delete;
  Mapping(Mapping&&) = delete;
  Mapping& operator=(const Mapping&) = delete;
  Mapping& operator=(Mapping&&) = delete;
  ~Mapping() { ::munmap(data_, size_); }

  [[nodiscard]] std::span<const std::byte> bytes() const {
    return {static_cast<const std::byte*>(data_), size_};
  }

 private:
  void* data_ = nullptr;
  std::size_t size_ = 0;
};

// Returns the median ns of `times` openings of `file` as `verify` asks.
template <class T>
double openNs(std::span<const std::byte> file, binsearch::Verify verify, int times) {
  std::vector<double> ns;
  for (int i = 0; i < times; ++i) {
    const auto start = std::chrono::steady_clock::now();
    const binsearch::StaticIndexView<T> view(file, verify);
    ns.push_back(nanosecondsSince(start));
    if (view.size() == 0) {
      throw std::runtime_error("the view is empty");
    }
  }
  return median(ns);
}

template <class T>
int run(std::size_t count, const std::string& path, const char* type) {
  const auto [items, keys] = index_data::ascendingWithGaps<T>(count, kKeys, kSeed);

  const binsearch::StaticIndex<T> index(items);
  // Three writes of the whole file, each opening, writing and closing it (into the page cache:
  // nothing syncs it to the disk); the median is reported.
  std::vector<double> writes;
  for (int i = 0; i < 3; ++i) {
    const auto start = std::chrono::steady_clock::now();
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    index.write(out);
    out.close();
    if (!out) {
      throw std::runtime_error("cannot write " + path);
    }
    writes.push_back(nanosecondsSince(start));
  }
  const double writeNs = median(writes);
  const Mapping mapping(path);
  const std::size_t bytes = mapping.bytes().size();
  // The first checksum pass also faults the mapping's pages in; it is reported on its own.
  const auto first = std::chrono::steady_clock::now();
  const binsearch::StaticIndexView<T> view(mapping.bytes(), binsearch::Verify::kChecksum);
  const double firstNs = nanosecondsSince(first);
  const double headerNs = openNs<T>(mapping.bytes(), binsearch::Verify::kHeader, 101);
  const double checksumNs = openNs<T>(mapping.bytes(), binsearch::Verify::kChecksum, 5);
  const double fullNs = openNs<T>(mapping.bytes(), binsearch::Verify::kFull, 3);

  // The index's queries and the view's, in turn over blocks of keys, each going first in turn.
  std::array<double, 4> totals{};
  std::vector<std::ptrdiff_t> results(kBlock);
  std::size_t sum = 0;
  for (std::size_t round = 0; round < kRounds; ++round) {
    for (std::size_t at = 0; at < kKeys; at += kBlock) {
      const auto block = std::span<const T>(keys).subspan(at, kBlock);
      for (std::size_t k = 0; k < totals.size(); ++k) {
        const std::size_t which = (k + at / kBlock + round) % totals.size();
        const auto start = std::chrono::steady_clock::now();
        if (which < 2) {
          for (const T key : block) {
            // cppcheck-suppress useStlAlgorithm ; the loop is what is timed, one query a key
            sum +=
                static_cast<std::size_t>(which == 0 ? index.lowerBound(key) : view.lowerBound(key));
          }
        } else {
          static_cast<void>(which == 2 ? index.lowerBoundEach(block, results)
                                       : view.lowerBoundEach(block, results));
          sum += static_cast<std::size_t>(results[kBlock - 1]);
        }
        totals[which] += nanosecondsSince(start);
      }
    }
  }
  // Every answer is checked, so that a fast wrong view is never reported.
  std::vector<std::ptrdiff_t> all(kKeys);
  static_cast<void>(view.lowerBoundEach(keys, all));
  for (std::size_t i = 0; i < kKeys; ++i) {
    const auto expected = std::lower_bound(items.begin(), items.end(), keys[i]) - items.begin();
    if (all[i] != expected || view.lowerBound(keys[i]) != expected) {
      std::cerr << "index_file: the view answered wrong for key " << i << "\n";
      return 1;
    }
  }
  const double perKey = 1.0 / static_cast<double>(kKeys * kRounds);
  const auto gbPerSecond = [&](double ns) { return static_cast<double>(bytes) / ns; };
  std::printf(
      "{\"compiler\": \"%s\", \"compiler_flags\": \"%s\", \"processor\": \"%s\", \"type\": \"%s\", "
      "\"elements\": %zu, \"file_bytes\": %zu, \"write_gb_s\": %.2f, \"open_header_us\": %.3f, "
      "\"first_checksum_gb_s\": %.2f, \"checksum_gb_s\": %.2f, \"full_gb_s\": %.2f, "
      "\"index_ns\": %.2f, \"view_ns\": %.2f, \"index_batch_ns\": %.2f, \"view_batch_ns\": %.2f, "
      "\"checksum\": %zu}\n",
      bench_context::compilerName().c_str(), BINARY_SEARCH_BENCH_FLAGS,
      bench_context::processorName().c_str(), type, count, bytes, gbPerSecond(writeNs),
      headerNs / 1000, gbPerSecond(firstNs), gbPerSecond(checksumNs), gbPerSecond(fullNs),
      totals[0] * perKey, totals[1] * perKey, totals[2] * perKey, totals[3] * perKey, sum % 1000);
  return 0;
}

constexpr const char* kUsage = "usage: index_file int32|uint64 ELEMENTS FILE\n";

}  // namespace

int main(int argc, char** argv) try {
  const std::span<char*> args(argv, static_cast<std::size_t>(argc));
  if (args.size() == 2 && std::string(args[1]) == "--help") {
    std::cout << kUsage
              << "Writes an index of ELEMENTS elements to FILE, maps it, and prints, as one line\n"
                 "of JSON, the time to open it as a view in each mode and the ns per key of\n"
                 "2^20 random queries on the index and on the view, single and batch.\n";
    return 0;
  }
  if (args.size() != 4) {
    std::cerr << kUsage;
    return 1;
  }
  const std::string type = args[1];
  std::size_t count = 0;
  try {
    count = std::stoull(args[2]);
  } catch (const std::exception&) {
    count = 0;
  }
  if (count < 2 || (type != "int32" && type != "uint64")) {
    std::cerr << kUsage;
    return 1;
  }
  return type == "int32" ? run<std::int32_t>(count, args[3], "int32")
                         : run<std::uint64_t>(count, args[3], "uint64");
} catch (const std::exception& error) {
  std::cerr << "index_file: " << error.what() << "\n";
  return 1;
}
