#pragma once

#include <QByteArray>
#include <QString>

#include <nlohmann/json.hpp>

#include <string>

namespace kivo {

// JSON values keep key order (request bodies and stored objects are ordered)
// and tell 12 from 12.0. A "JSON object" in this code base is a Json whose
// is_object() holds.
using Json = nlohmann::ordered_json;

inline QString toQString(const std::string& utf8) {
  return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

inline std::string toStdString(const QString& text) {
  const QByteArray utf8 = text.toUtf8();
  return std::string(utf8.constData(), static_cast<std::size_t>(utf8.size()));
}

}  // namespace kivo
