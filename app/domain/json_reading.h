#pragma once

// Helpers shared by the record readers. They never let a JSON library
// exception escape: every shape error becomes a FormatError naming the record
// and the key.

#include "domain/errors.h"
#include "domain/json.h"

#include <QLatin1StringView>
#include <QString>
#include <QStringView>

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

namespace kivo::reading {

// The text of a UTF-8 JSON string. A leading U+FEFF is kept (QString::fromUtf8
// would drop it); malformed sequences become U+FFFD.
QString textOf(std::string_view utf8);

[[noreturn]] void fail(std::string_view record, std::string_view key, std::string_view problem);

// The value of `key`, or null when the object lacks it, so that "absent" and
// "null" read alike. `object` must be a JSON object.
const Json& member(const Json& object, std::string_view key);

const Json& requireObject(const Json& value, std::string_view record);

QString requiredText(const Json& object, std::string_view key, std::string_view record);
// Absent or null gives the empty text; any other non-string fails.
QString textOr(const Json& object, std::string_view key, std::string_view record);
std::optional<QString> optionalText(const Json& object, std::string_view key,
                                    std::string_view record);

int requiredInt(const Json& object, std::string_view key, std::string_view record);
std::optional<int> optionalInt(const Json& object, std::string_view key, std::string_view record);

// Calls `read` for every object element of a list value, in order; other
// elements are skipped. Null reads as an empty list, any non-list fails.
template <typename Read>
void forEachObject(const Json& list, std::string_view key, std::string_view record, Read&& read) {
  if (list.is_null()) return;
  const auto* array = list.get_ptr<const Json::array_t*>();
  if (array == nullptr) fail(record, key, "is not a list");
  for (const Json& element : *array) {
    if (element.is_object()) read(element);
  }
}

// Copies of the object elements of a list value (see forEachObject).
std::vector<Json> objectElements(const Json& list, std::string_view record);

template <typename List, typename Read>
List readList(const Json& object, std::string_view key, std::string_view record, Read&& read) {
  List out;
  const Json& list = member(object, key);
  if (const auto* array = list.get_ptr<const Json::array_t*>()) {
    out.reserve(array->size());
  }
  forEachObject(list, key, record, [&](const Json& element) { out.push_back(read(element)); });
  return out;
}

// Enumerations are named in JSON by their value's name; the names are listed
// in declaration order.
template <typename Enum, std::size_t N>
Enum enumFromName(QStringView name, const std::array<std::string_view, N>& names,
                  std::string_view enumeration) {
  for (std::size_t i = 0; i < N; ++i) {
    if (name == QLatin1StringView(names[i].data(), static_cast<qsizetype>(names[i].size()))) {
      return static_cast<Enum>(i);
    }
  }
  throw FormatError(std::string(enumeration) + ": unknown name \"" + name.toString().toStdString() +
                    "\"");
}

template <typename Enum, std::size_t N>
QString enumName(Enum value, const std::array<std::string_view, N>& names) {
  const std::string_view name = names.at(static_cast<std::size_t>(value));
  return QLatin1StringView(name.data(), static_cast<qsizetype>(name.size())).toString();
}

// Reads a required string key naming an enumeration value.
template <typename Enum, std::size_t N>
Enum requiredEnum(const Json& object, std::string_view key, std::string_view record,
                  const std::array<std::string_view, N>& names) {
  const auto* text = member(object, key).get_ptr<const std::string*>();
  if (text == nullptr) fail(record, key, "is missing or not a string");
  for (std::size_t i = 0; i < N; ++i) {
    if (*text == names[i]) return static_cast<Enum>(i);
  }
  fail(record, key, "is not one of the names");
}

}  // namespace kivo::reading
