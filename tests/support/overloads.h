#pragma once

// The overloads of binarySearch and binarySearchEach over spans of std::int32_t, each taken by
// its exact function type. Overload resolution picks the generic templates for many arguments
// that convert to those spans (a std::array, a fixed-extent span, a span of non-const
// elements), so a test that names one of these overloads calls it through these pointers: a
// pointer of this type can be initialized from no other overload, since the templates take
// their ranges by reference.

#include <binary_search/binary_search.h>

#include <cstddef>
#include <cstdint>
#include <span>

namespace overloads {

using SingleOverSpan = std::ptrdiff_t (*)(std::span<const std::int32_t>, std::int32_t) noexcept;
using BatchOverSpans = std::size_t (*)(std::span<const std::int32_t>, std::span<const std::int32_t>,
                                       std::span<std::ptrdiff_t>) noexcept;
using BatchOverPointer = std::size_t (*)(const std::int32_t*, std::int32_t, std::int32_t,
                                         std::span<const std::int32_t>,
                                         std::span<std::int32_t>) noexcept;

// binarySearch(std::span<const std::int32_t>, std::int32_t).
inline constexpr SingleOverSpan kSingleOverSpan = &binsearch::binarySearch;

// binarySearchEach(span items, span keys, span results), in the batch shape `Shape`.
template <class Shape = binsearch::BoundsBatch>
inline constexpr BatchOverSpans kBatchOverSpans = &binsearch::binarySearchEach<Shape>;

// binarySearchEach(pointer, low, high, span keys, span results), in the batch shape `Shape`.
template <class Shape = binsearch::CompilerBatch>
inline constexpr BatchOverPointer kBatchOverPointer = &binsearch::binarySearchEach<Shape>;

}  // namespace overloads
