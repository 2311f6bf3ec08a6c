// Uses binarySearch the way any project that installed the package does.
#include <binary_search/binary_search.h>

#include <array>
#include <cstdint>
#include <cstdio>

namespace {

constexpr std::array<std::int32_t, 6> kPrimes{2, 3, 5, 7, 11, 13};

// Returns the index of `value` among kPrimes, or -1.
[[nodiscard]] constexpr std::int32_t indexOfPrime(std::int32_t value) {
  return binsearch::binarySearch(kPrimes.data(), 0, static_cast<std::int32_t>(kPrimes.size()) - 1,
                                 value);
}

}  // namespace

// Answered by the compiler.
static_assert(indexOfPrime(11) == 4);
static_assert(indexOfPrime(4) == -1);

int main() {
  const std::int32_t key = 7;
  std::printf("%d is at index %d\n", key, indexOfPrime(key));
  return 0;
}
