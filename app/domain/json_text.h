#pragma once

// Reading and writing JSON text within fixed bounds. Nested values are
// copied, compared and written recursively, so a value nested without limit
// would overflow the stack; text is refused while it is parsed, before such
// a value exists.

#include "domain/json.h"

#include <cstddef>
#include <optional>
#include <string_view>

namespace kivo {

// Levels of nested lists and objects; the top-level value is level 1.
inline constexpr int kJsonDepthLimit = 64;
inline constexpr std::size_t kJsonSizeLimit = std::size_t{8} * 1024 * 1024;

// `text` parsed as one JSON value. Throws DecodingException naming `what`
// when the text is longer than kJsonSizeLimit bytes, nests deeper than
// kJsonDepthLimit levels, or is not JSON (malformed UTF-8 included).
Json parseJsonText(std::string_view text, std::string_view what);

// The same, but text that is not JSON gives none; the limits still throw.
std::optional<Json> parseJsonTextIfValid(std::string_view text, std::string_view what);

// The value's compact JSON text. Throws DecodingException naming `what` when
// it holds malformed UTF-8 or is longer than kJsonSizeLimit bytes, so what is
// written can always be read back.
std::string jsonTextWithinLimit(const Json& value, std::string_view what);

}  // namespace kivo
