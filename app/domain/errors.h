#pragma once

#include <QString>

#include <optional>
#include <stdexcept>

namespace kivo {

// The one failure meant for the student: `message` is shown as it stands.
// Without `status` the service could not be reached, timed out or answered
// unreadably; repositories fall back on stored copies only in that case.
class SchoolException : public std::runtime_error {
 public:
  explicit SchoolException(QString message, std::optional<int> status = std::nullopt,
                           std::optional<QString> code = std::nullopt);

  const QString& message() const noexcept { return message_; }
  std::optional<int> status() const noexcept { return status_; }
  const std::optional<QString>& code() const noexcept { return code_; }

 private:
  QString message_;
  std::optional<int> status_;
  std::optional<QString> code_;
};

// A reply or stored entry of the wrong shape, or an unknown enumeration name.
// It is a programming error: screens never catch it.
class FormatError : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

// Bytes that are not valid in their encoding (Base64, UTF-8, JSON text).
// A recoverable failure, but not one with a message for the student.
class DecodingException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace kivo
