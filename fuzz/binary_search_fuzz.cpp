// Searches arrays made from the fuzzer's bytes and aborts on any answer that a correct search
// cannot give, or that differs from the textbook loop's, on any read that breaks the read
// contract (seen through the search loop run over a logging element access), and on any answer
// of the batch search that differs from the single search's. The first byte chooses between
// the int32 pointer search and lowerBound, upperBound and binarySearch over any element type
// with keys of any type, checked against the standard algorithms under an exact comparison, also
// in descending order and over records searched by a member, and StaticIndex over the same
// elements through every block search that runs here.
#include <binary_search/binary_search.h>
#include <binary_search/bounds.h>
#include <binary_search/static_index.h>
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <limits>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "block_searches.h"
#include "exact.h"
#include "read_log.h"
#include "search_contract.h"

namespace {

using Types = std::tuple<std::int8_t, std::uint8_t, std::int16_t, std::uint16_t, std::int32_t,
                         std::uint32_t, std::int64_t, std::uint64_t, float, double>;
constexpr std::size_t kTypes = std::tuple_size_v<Types>;

// Returns a value of T made from the input's bytes: any bit pattern, so that the floating types
// get NaNs, infinities, zeros of both signs and subnormals.
template <class T>
T valueOf(FuzzedDataProvider& input) {
  if constexpr (std::is_integral_v<T>) {
    return input.ConsumeIntegral<T>();
  } else {
    using Bits = std::conditional_t<sizeof(T) == 4, std::uint32_t, std::uint64_t>;
    return std::bit_cast<T>(input.ConsumeIntegral<Bits>());
  }
}

[[noreturn]] void failed(const char* what, std::size_t key, long long answer, long long expected) {
  std::fprintf(stderr, "%s answered %lld for key %zu, expected %lld\n", what, answer, key,
               expected);
  std::abort();
}

// Checks StaticIndex over `items`, one key and many, through every block search that this build
// compiles and this processor runs, against the first and last index of each key's run.
template <class T, class Key>
void checkStaticIndex(const std::vector<T>& items, const std::vector<Key>& keys,
                      const std::vector<std::ptrdiff_t>& firsts,
                      const std::vector<std::ptrdiff_t>& lasts) {
  const binsearch::StaticIndex<T> index(items);
  block_searches::forEach([&](auto form) {
    constexpr binsearch::BlockSearch kSearch = decltype(form)::value;
    const std::string name = "StaticIndex, block search " + block_searches::nameOf(kSearch);
    std::vector<std::ptrdiff_t> lower(keys.size());
    std::vector<std::ptrdiff_t> upper(keys.size());
    if (index.template lowerBoundEach<kSearch>(keys, lower) != keys.size() ||
        index.template upperBoundEach<kSearch>(keys, upper) != keys.size()) {
      std::fprintf(stderr, "%s: a batch answered fewer keys than it was given\n", name.c_str());
      std::abort();
    }
    for (std::size_t k = 0; k < keys.size(); ++k) {
      const std::ptrdiff_t single = index.template lowerBound<kSearch>(keys[k]);
      if (single != firsts[k] || lower[k] != firsts[k]) {
        failed((name + ": lowerBound").c_str(), k, single != firsts[k] ? single : lower[k],
               firsts[k]);
      }
      const std::ptrdiff_t singleUpper = index.template upperBound<kSearch>(keys[k]);
      if (singleUpper != lasts[k] || upper[k] != lasts[k]) {
        failed((name + ": upperBound").c_str(), k, singleUpper != lasts[k] ? singleUpper : upper[k],
               lasts[k]);
      }
    }
  });
}

// A record that holds an element, searched by its member `key`.
template <class T>
struct Record {
  std::uint8_t tag{};
  T key{};
};

// Checks lowerBound, upperBound and binarySearch, one key and many, with `comp` and `proj` over
// `range`, which holds the sorted elements (reversed where `descending`), against their bounds
// `first` and `last` in ascending order.
template <class Range, class Key, class Comp, class Proj>
void checkOrdered(const Range& range, const std::vector<Key>& keys, Comp comp, Proj proj,
                  bool descending, const std::vector<std::ptrdiff_t>& first,
                  const std::vector<std::ptrdiff_t>& last) {
  const auto n = static_cast<std::ptrdiff_t>(range.size());
  std::vector<std::ptrdiff_t> lower(keys.size());
  std::vector<std::ptrdiff_t> upper(keys.size());
  std::vector<std::ptrdiff_t> found(keys.size());
  if (binsearch::lowerBoundEach(range, keys, lower, comp, proj) != keys.size() ||
      binsearch::upperBoundEach(range, keys, upper, comp, proj) != keys.size() ||
      binsearch::binarySearchEach(range, keys, found, comp, proj) != keys.size()) {
    std::fprintf(stderr, "a batch with a comparator answered fewer keys than it was given\n");
    std::abort();
  }
  for (std::size_t k = 0; k < keys.size(); ++k) {
    const std::ptrdiff_t expectedLower = descending ? n - last[k] : first[k];
    const std::ptrdiff_t expectedUpper = descending ? n - first[k] : last[k];
    const std::ptrdiff_t single = binsearch::lowerBound(range, keys[k], comp, proj);
    if (single != expectedLower || lower[k] != expectedLower) {
      failed("lowerBound with a comparator", k, single, expectedLower);
    }
    const std::ptrdiff_t singleUpper = binsearch::upperBound(range, keys[k], comp, proj);
    if (singleUpper != expectedUpper || upper[k] != expectedUpper) {
      failed("upperBound with a comparator", k, singleUpper, expectedUpper);
    }
    const std::ptrdiff_t index = binsearch::binarySearch(range, keys[k], comp, proj);
    const bool present = expectedLower != expectedUpper && !binsearch::detail::isNaN(keys[k]);
    if ((present ? index < expectedLower || index >= expectedUpper : index != -1) ||
        found[k] != index) {
      failed("binarySearch with a comparator", k, index, present ? expectedLower : -1);
    }
  }
}

// Checks lowerBound, upperBound and binarySearch, one key and many, over a sorted array of T
// and keys of Key made from the input.
template <class T, class Key>
void checkTyped(FuzzedDataProvider& input) {
  std::vector<T> items(input.ConsumeIntegralInRange<std::size_t>(0, 2000));
  for (T& item : items) {
    item = valueOf<T>(input);
    if (binsearch::detail::isNaN(item)) {
      item = T{};  // a NaN would leave the array unsorted
    }
  }
  std::sort(items.begin(), items.end());
  std::vector<Key> keys(input.ConsumeIntegralInRange<std::size_t>(0, 40));
  for (Key& key : keys) {
    key = valueOf<Key>(input);
    // Half of the keys are elements, converted where Key holds them, so that equal keys are
    // common.
    if (!items.empty() && input.ConsumeBool()) {
      const T item = items[input.ConsumeIntegralInRange<std::size_t>(0, items.size() - 1)];
      if (!exact::less(item, std::numeric_limits<Key>::lowest()) &&
          !exact::less(std::numeric_limits<Key>::max(), item)) {
        key = static_cast<Key>(item);  // NOLINT(bugprone-signed-char-misuse): by value
      }
    }
  }
  const auto less = [](auto a, auto b) { return exact::less(a, b); };
  std::vector<std::ptrdiff_t> lower(keys.size());
  std::vector<std::ptrdiff_t> upper(keys.size());
  std::vector<std::ptrdiff_t> found(keys.size());
  if (binsearch::lowerBoundEach(items, keys, lower) != keys.size() ||
      binsearch::upperBoundEach(items, keys, upper) != keys.size() ||
      binsearch::binarySearchEach(items, keys, found) != keys.size()) {
    std::fprintf(stderr, "a batch answered fewer keys than it was given\n");
    std::abort();
  }
  std::vector<std::ptrdiff_t> firsts(keys.size());
  std::vector<std::ptrdiff_t> lasts(keys.size());
  for (std::size_t k = 0; k < keys.size(); ++k) {
    const Key key = keys[k];
    const auto first = std::lower_bound(items.begin(), items.end(), key, less) - items.begin();
    const auto last = std::upper_bound(items.begin(), items.end(), key, less) - items.begin();
    firsts[k] = first;
    lasts[k] = last;
    if (binsearch::lowerBound(items, key) != first) {
      failed("lowerBound", k, binsearch::lowerBound(items, key), first);
    }
    if (binsearch::upperBound(items, key) != last) {
      failed("upperBound", k, binsearch::upperBound(items, key), last);
    }
    const std::ptrdiff_t index = binsearch::binarySearch(items, key);
    const bool present = first != last && !binsearch::detail::isNaN(key);
    if (present ? index < first || index >= last : index != -1) {
      failed("binarySearch", k, index, present ? first : -1);
    }
    if (lower[k] != first) {
      failed("lowerBoundEach", k, lower[k], first);
    }
    if (upper[k] != last) {
      failed("upperBoundEach", k, upper[k], last);
    }
    if (found[k] != index) {
      failed("binarySearchEach", k, found[k], index);
    }
  }
  checkStaticIndex(items, keys, firsts, lasts);
  // The same elements in descending order, and in records searched by a member, both ways.
  const std::vector<T> descending(items.rbegin(), items.rend());
  std::vector<Record<T>> records(items.size());
  std::vector<Record<T>> recordsDescending(items.size());
  for (std::size_t i = 0; i < items.size(); ++i) {
    records[i].key = items[i];
    recordsDescending[i].key = descending[i];
  }
  checkOrdered(descending, keys, std::greater<>{}, std::identity{}, true, firsts, lasts);
  checkOrdered(records, keys, std::ranges::less{}, &Record<T>::key, false, firsts, lasts);
  checkOrdered(recordsDescending, keys, std::ranges::greater{}, &Record<T>::key, true, firsts,
               lasts);
}

// checkTyped for every pair of element type and key type, numbered element * kTypes + key.
template <std::size_t... kIndex>
constexpr auto typedChecks(std::index_sequence<kIndex...> /*pairs*/) {
  return std::array<void (*)(FuzzedDataProvider&), sizeof...(kIndex)>{
      &checkTyped<std::tuple_element_t<kIndex / kTypes, Types>,
                  std::tuple_element_t<kIndex % kTypes, Types>>...};
}
constexpr auto kTypedChecks = typedChecks(std::make_index_sequence<kTypes * kTypes>());

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  // Half of the inputs go to the other element types, every element type with every key type.
  if (const auto choice = input.ConsumeIntegral<std::uint8_t>(); choice < kTypes * kTypes) {
    kTypedChecks[choice](input);
    return 0;
  }
  const bool sorted = input.ConsumeBool();
  // Narrow values make duplicates and hits common; wide ones reach the extremes.
  const bool narrow = input.ConsumeBool();
  const bool keyFromRange = input.ConsumeBool();
  const auto low = input.ConsumeIntegralInRange<std::int32_t>(0, 16);
  const auto count = input.ConsumeIntegralInRange<std::int32_t>(0, 512);
  const auto value = [&input, narrow] {
    return narrow ? input.ConsumeIntegralInRange<std::int32_t>(-8, 8)
                  : input.ConsumeIntegral<std::int32_t>();
  };

  // The allocation ends with the range, so AddressSanitizer sees a read past its top; below the
  // range every element holds the key, so a read there answers with an index outside the range.
  std::vector<std::int32_t> items(static_cast<std::size_t>(low + count));
  const auto first = items.begin() + low;
  std::generate(first, items.end(), value);
  if (sorted) {
    std::sort(first, items.end());
  }
  const std::int32_t key = keyFromRange && count > 0
                               ? *(first + input.ConsumeIntegralInRange<std::int32_t>(0, count - 1))
                               : value();
  std::fill(items.begin(), first, key);

  const std::int32_t high = low + count - 1;
  const std::int32_t result = binsearch::binarySearch(items.data(), low, high, key);
  const std::string violation = contractViolation(items, low, high, key, sorted, result);
  if (!violation.empty()) {
    std::fprintf(stderr, "binarySearch %s\n", violation.c_str());
    std::abort();
  }
  // Among duplicates, and on unsorted ranges, the answer must be the textbook loop's exactly.
  const std::int32_t expected = textbookSearch(items, low, high, key);
  if (result != expected) {
    std::fprintf(stderr, "binarySearch answered %d where the textbook loop answers %d\n", result,
                 expected);
    std::abort();
  }
  search_reads::ReadLog log;
  static_cast<void>(search_reads::loggedSearch(items, low, high, key, log));
  const std::string readViolation = search_reads::readViolation(items, low, high, key, log);
  if (!readViolation.empty()) {
    std::fprintf(stderr, "binarySearch %s\n", readViolation.c_str());
    std::abort();
  }
  // The batch answers every key as the single search does: the key above first, then keys
  // drawn from what is left of the input, so that groups and tails of every length occur.
  std::vector<std::int32_t> keys{key};
  while (input.remaining_bytes() > 0 && keys.size() < 64) {
    keys.push_back(value());
  }
  std::vector<std::int32_t> results(keys.size());
  if (binsearch::binarySearchEach(items.data(), low, high, keys, results) != keys.size()) {
    std::fprintf(stderr, "binarySearchEach searched fewer keys than it was given\n");
    std::abort();
  }
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (results[i] != binsearch::binarySearch(items.data(), low, high, keys[i])) {
      std::fprintf(stderr, "binarySearchEach answered %d for key %zu, binarySearch %d\n",
                   results[i], i, binsearch::binarySearch(items.data(), low, high, keys[i]));
      std::abort();
    }
  }
  return 0;
}
