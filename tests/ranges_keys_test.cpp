// binsearch::ranges with a key of another type than the elements: every call answers as
// std::ranges does, which converts the key and the element to their common type before it
// compares them, over every pair of the ten element types and the arithmetic key types, in
// ascending and descending order, directly and by a member.
#include <binary_search/bounds.h>
#include <binary_search/ranges.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <tuple>
#include <type_traits>
#include <typeinfo>
#include <vector>

namespace {

template <class T>
struct Record {
  T key;
  std::int64_t payload;
};

// Values where conversions lose or wrap: the edges of every integer width, 2^24 and 2^53 (past
// which float and double skip integers) and their neighbours, fractions and huge values.
std::vector<long double> interestingValues() {
  std::vector<long double> values{0.0L, 0.5L, 2.5L, 100.0L, 1e30L, 1e300L};
  for (const int bits : {7, 8, 15, 16, 24, 31, 32, 53, 63, 64}) {
    const long double power = std::ldexp(1.0L, bits);
    values.insert(values.end(), {power - 2, power - 1, power, power + 1, power + 2});
  }
  const std::size_t positive = values.size();
  for (std::size_t i = 0; i < positive; ++i) {
    values.push_back(-values[i]);
  }
  return values;
}

// Returns the values of `wanted` that T holds, converted to T (rounded, for floating T), and,
// for floating T, the infinities and a NaN when `nan`.
template <class T>
std::vector<T> valuesOf(const std::vector<long double>& wanted, bool nan) {
  using Limits = std::numeric_limits<T>;
  std::vector<T> values{Limits::lowest(), Limits::max(), T{0}, T{1}};
  for (const long double value : wanted) {
    if (value >= static_cast<long double>(Limits::lowest()) &&
        value <= static_cast<long double>(Limits::max())) {
      values.push_back(static_cast<T>(value));
    }
  }
  if constexpr (std::is_floating_point_v<T>) {
    values.insert(values.end(), {Limits::infinity(), -Limits::infinity()});
    if (nan) {
      values.push_back(Limits::quiet_NaN());
    }
  }
  return values;
}

// Counts the calls of the four searches of `items` for `key` that answer otherwise through
// binsearch::ranges than through std::ranges.
template <class Items, class Key, class Comp, class Proj>
int differences(const Items& items, const Key& key, Comp comp, Proj proj) {
  int count = 0;
  count += std::ranges::lower_bound(items, key, comp, proj) !=
           binsearch::ranges::lower_bound(items, key, comp, proj);
  count += std::ranges::upper_bound(items, key, comp, proj) !=
           binsearch::ranges::upper_bound(items, key, comp, proj);
  count += std::ranges::binary_search(items, key, comp, proj) !=
           binsearch::ranges::binary_search(items, key, comp, proj);
  count += std::ranges::lower_bound(items.begin(), items.end(), key, comp, proj) !=
           binsearch::ranges::lower_bound(items.begin(), items.end(), key, comp, proj);
  return count;
}

// Expects no difference for elements of type T and keys of type K, in both orders, directly
// and by a member.
template <class T, class K>
void expectNoDifferences() {
  const std::vector<long double> wanted = interestingValues();
  std::vector<T> ascending = valuesOf<T>(wanted, false);
  std::sort(ascending.begin(), ascending.end());
  ascending.erase(std::unique(ascending.begin(), ascending.end()), ascending.end());
  const std::vector<T> descending(ascending.rbegin(), ascending.rend());
  std::vector<Record<T>> records(ascending.size());
  std::vector<Record<T>> recordsDescending(ascending.size());
  for (std::size_t i = 0; i < ascending.size(); ++i) {
    records[i].key = ascending[i];
    recordsDescending[i].key = descending[i];
  }
  int count = 0;
  for (const K key : valuesOf<K>(wanted, true)) {
    count += differences(ascending, key, std::ranges::less{}, std::identity{});
    count += differences(descending, key, std::greater<>{}, std::identity{});
    count += differences(records, key, std::less<>{}, &Record<T>::key);
    count += differences(recordsDescending, key, std::ranges::greater{}, &Record<T>::key);
  }
  EXPECT_EQ(count, 0) << "elements " << typeid(T).name() << ", keys " << typeid(K).name();
}

template <class T, class... Keys>
void expectNoDifferencesForEachKey(std::tuple<Keys...> /*keys*/) {
  (expectNoDifferences<T, Keys>(), ...);
}

using Types = std::tuple<std::int8_t, std::uint8_t, std::int16_t, std::uint16_t, std::int32_t,
                         std::uint32_t, std::int64_t, std::uint64_t, float, double>;
using KeyTypes = decltype(std::tuple_cat(Types{}, std::tuple<long double, bool, char>{}));

template <class Tuple>
struct TypesOf;
template <class... Ts>
struct TypesOf<std::tuple<Ts...>> {
  using type = testing::Types<Ts...>;
};

template <class T>
class RangesKeysTyped : public testing::Test {};
using Elements = TypesOf<Types>::type;
TYPED_TEST_SUITE(RangesKeysTyped, Elements);

TYPED_TEST(RangesKeysTyped, AnswerAsStdRangesForKeysOfEveryArithmeticType) {
  expectNoDifferencesForEachKey<TypeParam>(KeyTypes{});
}

// The cases that once answered otherwise, and which call takes which path: the fast path
// where the key converted as `<` converts it orders every element exactly, the plain one where
// an element would round or wrap.
TEST(RangesKeys, ConvertAsStdRangesDoes) {
  const std::vector<std::uint32_t> unsignedItems{0, 1, 2};
  EXPECT_EQ(binsearch::ranges::lower_bound(unsignedItems, -1), unsignedItems.end());
  const std::vector<float> floats{16777216.F, 16777218.F};
  EXPECT_EQ(binsearch::ranges::lower_bound(floats, 16777217), floats.begin());
  const std::vector<double> doubles{9007199254740992.0};
  EXPECT_TRUE(binsearch::ranges::binary_search(doubles, std::int64_t{9007199254740993}));
  const std::vector<std::int32_t> ints{16777217};
  EXPECT_TRUE(binsearch::ranges::binary_search(ints, 16777216.F));
  EXPECT_FALSE(binsearch::ranges::binary_search(std::vector<int>{1, 2, 3}, 2.5));
  // The index forms compare by value, as they promise.
  EXPECT_EQ(binsearch::lowerBound(unsignedItems, -1), 0);
}

using binsearch::detail::FastPath;
template <class T, class K>
inline constexpr bool kFast =
    FastPath<const T*, const T*, K, std::ranges::less, std::identity, true>::kTaken;
static_assert(kFast<std::uint32_t, int> && kFast<std::int32_t, double> &&
              kFast<float, std::int64_t> && kFast<std::int16_t, float> &&
              kFast<std::uint8_t, std::int64_t> && kFast<float, double>);
static_assert(!kFast<std::int32_t, unsigned> && !kFast<std::int32_t, float> &&
              !kFast<std::int64_t, double> && !kFast<std::int64_t, std::uint64_t>);

}  // namespace
