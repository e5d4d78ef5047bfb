#pragma once

// Lenient reading for views that draw whatever a reply holds and have no
// failure state of their own (the dashboard, the practice hub, the local
// records of a screen): a missing key or a value of another kind gives
// "none", never an exception. Readers of records use json_reading.h, which
// fails on a wrong shape instead.

#include "domain/json.h"

#include <QString>

#include <optional>
#include <string_view>

namespace kivo::lenient {

// The member `key` of `value`, or null when `value` is not an object or
// lacks it.
const Json& member(const Json& value, std::string_view key);

// The text under `key`; none when absent or not text.
std::optional<QString> text(const Json& value, std::string_view key);

// The whole number under `key`: an integer, or a number without a fraction
// (3.0), within the range of int; none for anything else (2.5, "3", 1e12).
std::optional<int> wholeNumber(const Json& value, std::string_view key);

}  // namespace kivo::lenient
