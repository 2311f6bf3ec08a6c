#include "report.h"

#include <cerrno>
#include <cinttypes>
#include <cstdlib>
#include <cstring>

int reportResult(std::int32_t result, std::FILE* out, std::FILE* err) {
  const int written = result == -1
                          ? std::fprintf(out, "Element is not present in array")
                          : std::fprintf(out, "Element is present at index %" PRId32, result);
  // The message sits in the stream's buffer until a flush, so only the flush tells whether it
  // reached the device (a full disk, a closed descriptor).
  if (written < 0 || std::fflush(out) == EOF) {
    std::fprintf(err, "binary_search_demo: write error: %s\n", std::strerror(errno));
    return EXIT_FAILURE;
  }
  return EXIT_SUCCESS;
}
