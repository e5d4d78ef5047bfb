/*
 * Produces random UUID text, hyphenated and without the braces that Qt adds by default.
 */
#include "data/uuid_generator.h"

#include <QUuid>

namespace kivo {

QString SystemUuidGenerator::generate() {
  return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

}  // namespace kivo
