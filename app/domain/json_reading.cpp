#include "domain/json_reading.h"

#include <QStringDecoder>

#include <limits>
#include <string>
#include <vector>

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

// Keeps a leading U+FEFF like the fast path does: it is part of the text.
QString decodedByQt(std::string_view utf8) {
  QStringDecoder decoder(QStringDecoder::Utf8,
                         QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
  return decoder.decode(QByteArrayView(utf8.data(), static_cast<qsizetype>(utf8.size())));
}

}  // namespace

QString textOf(std::string_view utf8) {
  // Text read from JSON is valid UTF-8 (the parser checks it), mostly Chinese.
  // Qt's general decoder spends most of the reading time on such text and
  // sizes its result for the worst case, so valid input is decoded here in one
  // pass into a scratch buffer and copied out at its exact size. Anything
  // malformed goes to Qt's decoder, which replaces it.
  constexpr std::size_t kScratchLimit = 1 << 16;  // longer texts are rare: Qt decodes them
  thread_local std::vector<char16_t> buffer;
  if (utf8.size() > kScratchLimit) return decodedByQt(utf8);
  if (buffer.size() < utf8.size()) buffer.resize(utf8.size());
  const auto* in = reinterpret_cast<const unsigned char*>(utf8.data());
  const auto* const end = in + utf8.size();
  char16_t* out = buffer.data();
  const auto continuation = [](unsigned char c) { return (c & 0xC0u) == 0x80u; };
  while (in < end) {
    const unsigned lead = *in;
    if (lead < 0x80u) {
      *out++ = static_cast<char16_t>(lead);
      ++in;
    } else if (lead >= 0xC2u && lead <= 0xDFu && end - in >= 2 && continuation(in[1])) {
      *out++ = static_cast<char16_t>(((lead & 0x1Fu) << 6) | (in[1] & 0x3Fu));
      in += 2;
    } else if ((lead & 0xF0u) == 0xE0u && end - in >= 3 && continuation(in[1]) &&
               continuation(in[2])) {
      const unsigned code = ((lead & 0x0Fu) << 12) | ((in[1] & 0x3Fu) << 6) | (in[2] & 0x3Fu);
      if (code < 0x800u || (code >= 0xD800u && code <= 0xDFFFu)) break;
      *out++ = static_cast<char16_t>(code);
      in += 3;
    } else if (lead >= 0xF0u && lead <= 0xF4u && end - in >= 4 && continuation(in[1]) &&
               continuation(in[2]) && continuation(in[3])) {
      const unsigned code = ((lead & 0x07u) << 18) | ((in[1] & 0x3Fu) << 12) |
                            ((in[2] & 0x3Fu) << 6) | (in[3] & 0x3Fu);
      if (code < 0x10000u || code > 0x10FFFFu) break;
      *out++ = static_cast<char16_t>(0xD800u + ((code - 0x10000u) >> 10));
      *out++ = static_cast<char16_t>(0xDC00u + ((code - 0x10000u) & 0x3FFu));
      in += 4;
    } else {
      break;
    }
  }
  if (in != end) return decodedByQt(utf8);
  return QString(reinterpret_cast<const QChar*>(buffer.data()), out - buffer.data());
}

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
  return textOf(*text);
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
  return textOf(*text);
}

std::vector<Json> objectElements(const Json& list, std::string_view record) {
  std::vector<Json> out;
  forEachObject(list, "list", record, [&](const Json& element) { out.push_back(element); });
  return out;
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
