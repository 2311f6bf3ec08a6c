// Opens the fuzzer's bytes as an index file of every element type and aborts where an opened
// file answers outside its elements (any mode, through every block search), or unlike the
// standard algorithms over its elements (a file that Verify::kFull took), or where
// StaticIndex::read and the view disagree on a file. AddressSanitizer sees every read outside
// the bytes, and where their size lets them end on a page boundary they end right before a
// page that may not be read, so that a read past them faults without it. The bytes are tried
// as they are and with their checksum remade, so that the checks behind the checksum see them
// too.
#include <binary_search/static_index.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <optional>
#include <span>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "block_searches.h"
#include "index_files.h"

namespace {

using binsearch::StaticIndex;
using binsearch::StaticIndexView;
using binsearch::Verify;

[[noreturn]] void failed(const char* what) {
  std::fputs(what, stderr);
  std::fputc('\n', stderr);
  std::abort();
}

// Returns keys to ask of `sorted`: T's extremes and, for up to 64 of its elements, each one and
// the values beside it.
template <class T>
std::vector<T> keysOf(std::span<const T> sorted) {
  std::vector<T> keys{std::numeric_limits<T>::lowest(), std::numeric_limits<T>::max(), T{}};
  const std::size_t stride = sorted.size() / 64 + 1;
  for (std::size_t i = 0; i < sorted.size(); i += stride) {
    keys.push_back(sorted[i]);
    if constexpr (std::numeric_limits<T>::is_integer) {
      if (sorted[i] != std::numeric_limits<T>::lowest()) {
        keys.push_back(static_cast<T>(sorted[i] - 1));
      }
      if (sorted[i] != std::numeric_limits<T>::max()) {
        keys.push_back(static_cast<T>(sorted[i] + 1));
      }
    }
  }
  return keys;
}

// Checks the answers of `view` through the block search kSearch: inside 0..size() always, the
// standard algorithms' where `exact`.
template <binsearch::BlockSearch kSearch, class T>
void checkAnswers(const StaticIndexView<T>& view, bool exact) {
  const std::span<const T> sorted = view.sorted();
  const auto size = static_cast<std::ptrdiff_t>(view.size());
  const std::vector<T> keys = keysOf(sorted);
  std::vector<std::ptrdiff_t> lower(keys.size());
  std::vector<std::ptrdiff_t> upper(keys.size());
  if (view.template lowerBoundEach<kSearch>(keys, lower) != keys.size() ||
      view.template upperBoundEach<kSearch>(keys, upper) != keys.size()) {
    failed("a batch answered fewer keys than it was given");
  }
  for (std::size_t i = 0; i < keys.size(); ++i) {
    const std::ptrdiff_t first = view.template lowerBound<kSearch>(keys[i]);
    const std::ptrdiff_t past = view.template upperBound<kSearch>(keys[i]);
    if (first < 0 || first > size || past < 0 || past > size || lower[i] < 0 || lower[i] > size ||
        upper[i] < 0 || upper[i] > size) {
      failed("an answer outside the elements");
    }
    if (exact &&
        (first != std::lower_bound(sorted.begin(), sorted.end(), keys[i]) - sorted.begin() ||
         past != std::upper_bound(sorted.begin(), sorted.end(), keys[i]) - sorted.begin() ||
         lower[i] != first || upper[i] != past)) {
      failed("an answer unlike the standard algorithms' over a fully checked file");
    }
  }
}

// Opens `bytes` as a view of T checked as `verify` asks; returns whether it took the file, after
// checking its answers through every block search that runs here.
template <class T>
bool checkView(std::span<const std::byte> bytes, Verify verify, bool exact) {
  try {
    const StaticIndexView<T> view(bytes, verify);
    block_searches::forEach([&](auto form) { checkAnswers<decltype(form)::value>(view, exact); });
    return true;
  } catch (const std::invalid_argument&) {
    return false;
  }
}

// Runs every check over `bytes` as a file of T, placed so that they end right before a page
// that may not be read where their size keeps them aligned there, else in aligned memory.
template <class T>
void checkType(const std::string& bytes) {
  const index_files::Aligned aligned(bytes);
  std::span<const std::byte> file = aligned.bytes();
#if __has_include(<sys/mman.h>)
  std::optional<index_files::Guarded> guarded;
  if (bytes.size() % 64 == 0 && !bytes.empty()) {
    file = guarded.emplace(bytes).bytes();
  }
#endif
  checkView<T>(file, Verify::kHeader, false);
  const bool checksummed = checkView<T>(file, Verify::kChecksum, false);
  const bool full = checkView<T>(file, Verify::kFull, true);
  if (full && !checksummed) {
    failed("Verify::kFull took a file that Verify::kChecksum refused");
  }
  std::istringstream in(bytes, std::ios::binary);
  bool read = true;
  try {
    const StaticIndex<T> index = StaticIndex<T>::read(in);
    const StaticIndexView<T> view(file, Verify::kFull);
    if (index_files::fileOf(index) != bytes) {
      failed("read() holds another index than the file's");
    }
  } catch (const std::invalid_argument&) {
    read = false;
  }
  if (read != full) {
    failed("read() and Verify::kFull disagree on a file");
  }
}

template <class... Ts>
void checkTypes(const std::string& bytes) {
  (checkType<Ts>(bytes), ...);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);  // NOLINT(*-reinterpret-cast)
  for (int sealed = 0; sealed < 2; ++sealed) {
    checkTypes<std::int8_t, std::uint8_t, std::int16_t, std::uint16_t, std::int32_t, std::uint32_t,
               std::int64_t, std::uint64_t, float, double>(bytes);
    if (bytes.size() < binsearch::detail::kHeaderBytes) {
      break;
    }
    index_files::reseal(bytes);
  }
  return 0;
}
