#pragma once

// JSON texts that test the reading limits of domain/json_text.h.

#include <QByteArray>

namespace kivo::test {

// An object of `levels` levels: {"a":{"a":…{}…}}.
inline QByteArray nestedObjects(int levels) {
  return QByteArray("{\"a\":").repeated(levels - 1) + "{}" + QByteArray("}").repeated(levels - 1);
}

// `levels` levels of lists inside an object: {"a":[[…]]}.
inline QByteArray nestedLists(int levels) {
  return "{\"a\":" + QByteArray("[").repeated(levels - 1) + QByteArray("]").repeated(levels - 1) +
         "}";
}

// An object {"a":"xx…"} whose text is exactly `bytes` long (at least 8).
inline QByteArray objectOfSize(qsizetype bytes) {
  return "{\"a\":\"" + QByteArray(bytes - 8, 'x') + "\"}";
}

}  // namespace kivo::test
