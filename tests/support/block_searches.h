#pragma once

// Runs a check once for every form of StaticIndex's block search that this build compiles and
// this processor runs, and once through the run-time choice among them.

#include <binary_search/static_index.h>

#include <string>
#include <type_traits>

namespace block_searches {

using binsearch::BlockSearch;

// Returns the form's name, for the messages of the tests.
inline std::string nameOf(BlockSearch search) {
  switch (search) {
    case BlockSearch::kPlain:
      return "plain";
    case BlockSearch::kVectors:
      return "vectors";
    case BlockSearch::kSse2:
      return "SSE2";
    case BlockSearch::kAvx2:
      return "AVX2";
    case BlockSearch::kFastest:
      return "fastest";
  }
  return "?";
}

// Calls check(std::integral_constant<BlockSearch, form>{}) for each form that runs here.
template <class Check>
void forEach(const Check& check) {
  const auto checkIfRuns = [&check](auto form) {
    if constexpr (binsearch::blockSearchCompiles(decltype(form)::value)) {
      if (binsearch::blockSearchRuns(decltype(form)::value)) {
        check(form);
      }
    }
  };
  checkIfRuns(std::integral_constant<BlockSearch, BlockSearch::kPlain>{});
  checkIfRuns(std::integral_constant<BlockSearch, BlockSearch::kVectors>{});
  checkIfRuns(std::integral_constant<BlockSearch, BlockSearch::kSse2>{});
  checkIfRuns(std::integral_constant<BlockSearch, BlockSearch::kAvx2>{});
  checkIfRuns(std::integral_constant<BlockSearch, BlockSearch::kFastest>{});
}

}  // namespace block_searches
