// The bounds and the static index over float and double where the processor flushes subnormals
// to zero: they answer as the standard algorithms do under the same mode.
#include <binary_search/bounds.h>
#include <binary_search/static_index.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "block_searches.h"

// NOLINTBEGIN(cppcoreguidelines-macro-usage): tested by #if
#if defined(__SSE__) || defined(__x86_64__)
#include <xmmintrin.h>
#define BINARY_SEARCH_TEST_HAS_MXCSR 1
#else
#define BINARY_SEARCH_TEST_HAS_MXCSR 0
#endif
// NOLINTEND(cppcoreguidelines-macro-usage)

namespace {

#if BINARY_SEARCH_TEST_HAS_MXCSR
// Sets x86's flush-to-zero and denormals-are-zero bits for its lifetime, as -Ofast's startup
// code does; restores the mode it found.
class FlushSubnormalsToZero {
 public:
  FlushSubnormalsToZero() : saved_(_mm_getcsr()) { _mm_setcsr(saved_ | kFtz | kDaz); }
  FlushSubnormalsToZero(const FlushSubnormalsToZero&) = delete;
  FlushSubnormalsToZero& operator=(const FlushSubnormalsToZero&) = delete;
  FlushSubnormalsToZero(FlushSubnormalsToZero&&) = delete;
  FlushSubnormalsToZero& operator=(FlushSubnormalsToZero&&) = delete;
  ~FlushSubnormalsToZero() { _mm_setcsr(saved_); }

 private:
  static constexpr unsigned kFtz = 0x8000;
  static constexpr unsigned kDaz = 0x0040;
  unsigned saved_;
};
#endif

template <class T>
class FlushToZero : public testing::Test {};
using FloatingTypes = testing::Types<float, double>;
TYPED_TEST_SUITE(FlushToZero, FloatingTypes);

// The values around zero that the mode treats differently, with a normal value on each side.
template <class T>
std::vector<T> valuesAroundZero() {
  using Limits = std::numeric_limits<T>;
  const T tiny = Limits::denorm_min();
  return {
      -Limits::infinity(), T{-1}, -Limits::min(),    -2 * tiny, -tiny, -T{0}, T{0}, tiny, 2 * tiny,
      Limits::min(),       T{1},  Limits::infinity()};
}

TYPED_TEST(FlushToZero, BoundsAnswerAsTheStandardAlgorithmsInTheSameMode) {
#if !BINARY_SEARCH_TEST_HAS_MXCSR
  GTEST_SKIP() << "sets the flush-to-zero bits of x86's MXCSR: runs on x86 only";
#else
  using T = TypeParam;
  const std::vector<T> values = valuesAroundZero<T>();
  std::vector<T> keys = values;
  keys.push_back(std::numeric_limits<T>::quiet_NaN());
  // Enough keys for the batch's groups and a tail.
  while (keys.size() < 40) {
    keys.insert(keys.end(), values.begin(), values.end());
  }
  keys.resize(40);
  std::mt19937 engine(20261213);
  std::uniform_int_distribution<std::size_t> pick(0, values.size() - 1);
  for (std::size_t size = 0; size <= 200; ++size) {
    std::vector<T> items(size);
    for (T& item : items) {
      item = values[pick(engine)];
    }
    std::sort(items.begin(), items.end());  // in the default mode, where the order is exact
    const binsearch::StaticIndex<T> index(items);
    std::vector<std::ptrdiff_t> lower(keys.size());
    std::vector<std::ptrdiff_t> upper(keys.size());
    std::vector<std::ptrdiff_t> indexLower(keys.size());
    std::vector<std::ptrdiff_t> indexUpper(keys.size());
    const FlushSubnormalsToZero mode;
    ASSERT_EQ(keys.size(), binsearch::lowerBoundEach(items, keys, lower));
    ASSERT_EQ(keys.size(), binsearch::upperBoundEach(items, keys, upper));
    for (std::size_t i = 0; i < keys.size(); ++i) {
      const T key = keys[i];
      SCOPED_TRACE(std::to_string(size) + " elements, key " + std::to_string(i));
      const auto first = std::lower_bound(items.begin(), items.end(), key) - items.begin();
      const auto past = std::upper_bound(items.begin(), items.end(), key) - items.begin();
      ASSERT_EQ(first, binsearch::lowerBound(items, key));
      ASSERT_EQ(past, binsearch::upperBound(items, key));
      ASSERT_EQ(first, lower[i]);
      ASSERT_EQ(past, upper[i]);
      block_searches::forEach([&](auto form) {
        constexpr binsearch::BlockSearch kSearch = decltype(form)::value;
        SCOPED_TRACE("block search: " + block_searches::nameOf(kSearch));
        ASSERT_EQ(first, index.template lowerBound<kSearch>(key));
        ASSERT_EQ(past, index.template upperBound<kSearch>(key));
      });
    }
    block_searches::forEach([&](auto form) {
      constexpr binsearch::BlockSearch kSearch = decltype(form)::value;
      SCOPED_TRACE("block search: " + block_searches::nameOf(kSearch));
      ASSERT_EQ(keys.size(), index.template lowerBoundEach<kSearch>(keys, indexLower));
      ASSERT_EQ(keys.size(), index.template upperBoundEach<kSearch>(keys, indexUpper));
      ASSERT_EQ(lower, indexLower);
      ASSERT_EQ(upper, indexUpper);
    });
  }
#endif
}

}  // namespace
