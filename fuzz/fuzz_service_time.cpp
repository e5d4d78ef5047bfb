// Any text as the service's time of day: none, or a valid time with less
// than a millisecond below it, no distance from itself.

#include "data/service_time.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const kivo::Json text = std::string(reinterpret_cast<const char*>(data), size);
  const auto parsed = kivo::detail::parseServiceTime(text);
  if (!parsed) {
    return 0;
  }
  if (!parsed->atMs.isValid() || parsed->belowMsNs < 0 || parsed->belowMsNs >= 1000000 ||
      kivo::detail::millisBetween(*parsed, *parsed) != 0) {
    std::abort();
  }
  return 0;
}
