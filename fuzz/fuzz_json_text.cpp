// Any bytes as JSON text within the limits: a DecodingException or a value
// whose text reads back as the same value; never a crash.

#include "domain/errors.h"
#include "domain/json_text.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  kivo::Json value;
  try {
    value = kivo::parseJsonText(text, "input");
  } catch (const kivo::DecodingException&) {
    return 0;
  }
  const std::string written = kivo::jsonTextWithinLimit(value, "input");
  if (kivo::parseJsonText(written, "written") != value) {
    std::abort();
  }
  return 0;
}
