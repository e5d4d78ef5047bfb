#include "data/service_time.h"

#include <QRegularExpression>

namespace kivo::detail {

using namespace Qt::StringLiterals;

// Qt rounds a fraction of a second to milliseconds, so the digits past the
// third are taken apart here first.
std::optional<ServiceTime> parseServiceTime(const Json& value) {
  const auto* utf8 = value.get_ptr<const std::string*>();
  if (utf8 == nullptr) {
    return std::nullopt;
  }
  QString text = toQString(*utf8);
  qint64 belowMsNs = 0;
  static const QRegularExpression fraction(
      uR"(^(.*[0-9]{2}:[0-9]{2}:[0-9]{2})[.,]([0-9]+)(.*)$)"_s);
  if (const QRegularExpressionMatch match = fraction.match(text); match.hasMatch()) {
    const QString digits = match.captured(2);
    const QString ms = digits.left(3).leftJustified(3, u'0');
    belowMsNs = digits.mid(3, 6).leftJustified(6, u'0').toLongLong();
    text = match.captured(1) + u'.' + ms + match.captured(3);
  }
  QDateTime parsed = QDateTime::fromString(text, Qt::ISODateWithMs);
  if (!parsed.isValid()) {
    return std::nullopt;
  }
  return ServiceTime{std::move(parsed), belowMsNs};
}

qint64 millisBetween(const ServiceTime& from, const ServiceTime& to) {
  const qint64 ms = from.atMs.msecsTo(to.atMs);
  const qint64 belowNs = to.belowMsNs - from.belowMsNs;  // within one millisecond either way
  if (ms > 0 && belowNs < 0) {
    return ms - 1;
  }
  if (ms < 0 && belowNs > 0) {
    return ms + 1;
  }
  if (ms == 0) {
    return 0;
  }
  return ms;
}

}  // namespace kivo::detail
