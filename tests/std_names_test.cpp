// Including the library's header must leave the standard library's binary_search reachable in
// both ways that learners' code calls it unqualified. The calls are the test: a name of the
// library that clashed with them would stop this file from compiling.
#include <binary_search/binary_search.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

bool afterUsingNamespaceStd(const std::vector<int>& values, int key) {
  using namespace std;  // NOLINT(google-build-using-namespace): the form under test
  return binary_search(values.begin(), values.end(), key);
}

bool throughArgumentDependentLookup(const std::vector<int>& values, int key) {
  return binary_search(values.begin(), values.end(), key);
}

TEST(StandardNames, UnqualifiedStdBinarySearchStillCompilesAndAnswers) {
  const std::vector<int> values{1, 3, 5};
  EXPECT_TRUE(afterUsingNamespaceStd(values, 3));
  EXPECT_FALSE(afterUsingNamespaceStd(values, 4));
  EXPECT_TRUE(throughArgumentDependentLookup(values, 5));
  EXPECT_FALSE(throughArgumentDependentLookup(values, 0));
}

}  // namespace
