/*
 * Fills a school failure, copying the message to UTF-8 for what() before moving it into the
 * member.
 */
#include "domain/errors.h"

namespace kivo {

SchoolException::SchoolException(QString message, std::optional<int> status,
                                 std::optional<QString> code)
    : std::runtime_error(message.toStdString()),
      message_(std::move(message)),
      status_(status),
      code_(std::move(code)) {}

}  // namespace kivo
