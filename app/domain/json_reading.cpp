#include "domain/json_reading.h"

#include <limits>
#include <string>

namespace kivo::reading {

namespace {

std::optional<int> integerValue(const Json& value, std::string_view key, std::string_view record) {
  if (value.is_null()) return std::nullopt;
  if (const auto* u = value.get_ptr<const Json::number_unsigned_t*>()) {
    if (*u > static_cast<Json::number_unsigned_t>(std::numeric_limits<int>::max())) {
      fail(record, key, "is out of range");
    }
    return static_cast<int>(*u);
  }
  if (const auto* i = value.get_ptr<const Json::number_integer_t*>()) {
    if (*i < std::numeric_limits<int>::min() || *i > std::numeric_limits<int>::max()) {
      fail(record, key, "is out of range");
    }
    return static_cast<int>(*i);
  }
  fail(record, key, "is not an integer");
}

}  // namespace

void fail(std::string_view record, std::string_view key, std::string_view problem) {
  std::string message(record);
  message += ": \"";
  message += key;
  message += "\" ";
  message += problem;
  throw FormatError(message);
}

const Json& member(const Json& object, std::string_view key) {
  static const Json kNull;
  // The ordered object is a vector of pairs: a plain scan is what a lookup
  // does anyway, and it needs no key string.
  for (const auto& [name, value] : *object.get_ptr<const Json::object_t*>()) {
    if (name == key) return value;
  }
  return kNull;
}

const Json& requireObject(const Json& value, std::string_view record) {
  if (!value.is_object()) {
    throw FormatError(std::string(record) + ": not a JSON object");
  }
  return value;
}

QString requiredText(const Json& object, std::string_view key, std::string_view record) {
  const auto* text = member(object, key).get_ptr<const std::string*>();
  if (text == nullptr) fail(record, key, "is missing or not a string");
  return toQString(*text);
}

QString textOr(const Json& object, std::string_view key, std::string_view record) {
  return optionalText(object, key, record).value_or(QString());
}

std::optional<QString> optionalText(const Json& object, std::string_view key,
                                    std::string_view record) {
  const Json& value = member(object, key);
  if (value.is_null()) return std::nullopt;
  const auto* text = value.get_ptr<const std::string*>();
  if (text == nullptr) fail(record, key, "is not a string");
  return toQString(*text);
}

int requiredInt(const Json& object, std::string_view key, std::string_view record) {
  const std::optional<int> value = integerValue(member(object, key), key, record);
  if (!value) fail(record, key, "is missing");
  return *value;
}

std::optional<int> optionalInt(const Json& object, std::string_view key, std::string_view record) {
  return integerValue(member(object, key), key, record);
}

}  // namespace kivo::reading
