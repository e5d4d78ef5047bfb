/*
 * Reads single values from JSON of any shape, giving none where the key is missing or its value is
 * unsuitable. The typed readers look keys up through member, whose null result fails their type
 * tests.
 */
#include "domain/lenient_json.h"

#include <cmath>
#include <limits>

namespace kivo::lenient {

const Json& member(const Json& value, std::string_view key) {
  // Static, so the returned reference outlives the call; a found member instead lives only as long
  // as `value`.
  static const Json none;
  if (!value.is_object()) {
    return none;
  }
  const auto found = value.find(key);
  return found == value.end() ? none : *found;
}

std::optional<QString> text(const Json& value, std::string_view key) {
  const Json& found = member(value, key);
  if (!found.is_string()) {
    return std::nullopt;
  }
  return toQString(found.get_ref<const std::string&>());
}

std::optional<int> wholeNumber(const Json& value, std::string_view key) {
  constexpr auto lowest = std::numeric_limits<int>::min();
  constexpr auto highest = std::numeric_limits<int>::max();
  const Json& found = member(value, key);
  // This test must come first: is_number_integer also holds for unsigned values, and reading
  // 18446744073709551615 as signed would give -1, which passes the range check.
  if (found.is_number_unsigned()) {
    const auto number = found.get<std::uint64_t>();
    return number <= static_cast<std::uint64_t>(highest) ? std::optional(static_cast<int>(number))
                                                         : std::nullopt;
  }
  if (found.is_number_integer()) {
    const auto number = found.get<std::int64_t>();
    return number >= lowest && number <= highest ? std::optional(static_cast<int>(number))
                                                 : std::nullopt;
  }
  if (found.is_number_float()) {
    const double number = found.get<double>();
    // A float counts only when it has no fraction: 3.0 gives 3, 3.5 gives none. The range is
    // checked before the cast, which would otherwise be undefined.
    if (std::isfinite(number) && std::trunc(number) == number && number >= lowest &&
        number <= highest) {
      return static_cast<int>(number);
    }
  }
  return std::nullopt;
}

}  // namespace kivo::lenient
