#pragma once

// The pieces of the branch-free loops that the compilers need help with: loads started early,
// and selects kept selects.

#include <cstdint>
#include <type_traits>
#include <utility>

namespace binsearch::detail {

// Asks the processor to start loading the cache line of `items[index]`. It never reads the
// element or faults, and does nothing in constant evaluation or with a compiler that has no
// prefetch builtin (or no std::is_constant_evaluated, which it needs to tell the two apart).
// (Inlined by force: where g++ left it a call, it found the call without effect and dropped it,
// with every prefetch of StaticIndex's batches; codegen.prefetched checks.)
template <class T>
[[gnu::always_inline]] constexpr void prefetch([[maybe_unused]] const T* items,
                                               [[maybe_unused]] std::int64_t index) noexcept {
#if defined(__has_builtin) && defined(__cpp_lib_is_constant_evaluated)
#if __has_builtin(__builtin_prefetch)
  if (!std::is_constant_evaluated()) {
    __builtin_prefetch(items + index);
  }
#endif
#endif
}

// Returns `cond ? ifTrue : ifFalse`, which the compilers make a conditional move. As a plain
// conditional expression, clang++ made it a conditional jump where the condition waits for a
// load and the values do not: here an empty asm statement makes `ifTrue` seem to wait for the
// condition too. Constant evaluation, and compilers without GNU asm, take the plain form
// (docs/performance.md).
[[nodiscard]] constexpr std::int64_t choose(bool cond, std::int64_t ifTrue,
                                            std::int64_t ifFalse) noexcept {
#if defined(__GNUC__) && defined(__cpp_lib_is_constant_evaluated)
  if (!std::is_constant_evaluated()) {
    asm("" : "+r"(ifTrue) : "r"(cond));
  }
#endif
  return cond ? ifTrue : ifFalse;
}

// Returns `cond ? ifTrue : ifFalse` as a conditional move, where `cond` was computed from the
// integer `element` alone: the empty asm statement makes `ifTrue` seem to wait for the element,
// as choose() does with the condition, but needs no register for the condition. clang++ kept
// that register and a second comparison per search in choose()'s form, and in a group of 8
// searches kept more of the bases on the stack (docs/performance.md, "How the loop is shaped
// for the compilers").
// Floating elements take choose(), and so do integers narrower than 32 bits, for which clang++
// made the descending group's moves jumps in this form (codegen.branchFree).
template <class T>
[[nodiscard]] constexpr std::int64_t chooseAfter([[maybe_unused]] T element, bool cond,
                                                 std::int64_t ifTrue,
                                                 std::int64_t ifFalse) noexcept {
  if constexpr (std::is_integral_v<T> && sizeof(T) >= sizeof(std::int32_t)) {
#if defined(__GNUC__) && defined(__cpp_lib_is_constant_evaluated)
    if (!std::is_constant_evaluated()) {
      asm("" : "+r"(ifTrue) : "r"(element));
    }
#endif
    return cond ? ifTrue : ifFalse;
  } else {
    return choose(cond, ifTrue, ifFalse);
  }
}

// Returns all ones where `cond` holds, else 0, through a register that the compiler cannot see
// into, so that it cannot turn the mask's uses back into a select, and the select into a jump:
// for the probe-order search of 64-bit and floating elements, where choose() did not keep g++
// from jumping. Plain in constant evaluation and without GNU asm.
[[nodiscard]] constexpr std::int64_t maskOf(bool cond) noexcept {
  // Negated, not chosen: g++ made `cond ? -1 : 0` a jump before the asm could hide it.
  std::int64_t mask = -std::int64_t{cond};  // NOLINT(readability-implicit-bool-conversion)
#if defined(__GNUC__) && defined(__cpp_lib_is_constant_evaluated)
  if (!std::is_constant_evaluated()) {
    asm("" : "+r"(mask));
  }
#endif
  return mask;
}

// Returns all ones where `cond` holds, else 0: through maskOf for 64-bit and floating elements,
// plainly for the narrower integers, whose code was measured in that form.
template <class T>
[[nodiscard]] constexpr std::int64_t maskFor(bool cond) noexcept {
  if constexpr (std::is_integral_v<T> && sizeof(T) < sizeof(std::int64_t)) {
    return -std::int64_t{cond};
  } else {
    return maskOf(cond);
  }
}

// binarySearch's probe-order search over ranges of more than 4 MiB of elements prefetches the
// next probes: the threshold measured under both compilers (docs/performance.md, "The single
// search's prefetches").
inline constexpr std::int64_t kPrefetchAboveBytes = std::int64_t{4} << 20;
template <class T>
inline constexpr std::int64_t kPrefetchAboveOf = kPrefetchAboveBytes / std::int64_t{sizeof(T)};
inline constexpr std::int64_t kPrefetchAbove = kPrefetchAboveOf<std::int32_t>;

// The bytes from one element of the element access `Items` to the next: the size of what
// `items[i]` reads, or of the whole record where it reads a member of one (comparators.h).
template <class Items>
inline constexpr std::int64_t kStrideOf = static_cast<std::int64_t>(
    sizeof(std::remove_cvref_t<decltype(std::declval<const Items&>()[0])>));

}  // namespace binsearch::detail
