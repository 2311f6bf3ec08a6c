#pragma once

// What the benchmarks record beside their results, so that results are compared knowing the
// compiler, its flags and the machine.

#include <benchmark/benchmark.h>

#include <fstream>
#include <string>

namespace bench_context {

// Names the compiler that built this benchmark, as the results' context records it.
inline std::string compilerName() {
  const auto version = [](int major, int minor, int patch) {
    return std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
  };
#if defined(__clang__)
  return "clang++ " + version(__clang_major__, __clang_minor__, __clang_patchlevel__);
#elif defined(__GNUC__)
  return "g++ " + version(__GNUC__, __GNUC_MINOR__, __GNUC_PATCHLEVEL__);
#else
  return "unknown";
#endif
}

// Returns the processor's model name from /proc/cpuinfo, or "unknown".
inline std::string processorName() {
  std::ifstream cpuinfo("/proc/cpuinfo");
  std::string line;
  while (std::getline(cpuinfo, line)) {
    if (line.rfind("model name", 0) == 0) {
      const auto colon = line.find(':');
      if (colon != std::string::npos && colon + 2 <= line.size()) {
        return line.substr(colon + 2);
      }
    }
  }
  return "unknown";
}

// Adds the compiler, its flags and the processor to the results' context.
inline void record() {
  benchmark::AddCustomContext("compiler", compilerName());
  benchmark::AddCustomContext("compiler_flags", BINARY_SEARCH_BENCH_FLAGS);
  benchmark::AddCustomContext("processor", processorName());
}

}  // namespace bench_context
