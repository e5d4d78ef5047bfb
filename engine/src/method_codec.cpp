#include "kivo/engine/method_codec.h"

#include <QCborArray>
#include <QCborStreamReader>

namespace kivo::engine {

namespace {

constexpr qint64 successTag = 0;
constexpr qint64 errorTag = 1;

// One complete top-level item and nothing after it.
std::optional<QCborValue> readSingleItem(const QByteArray& bytes) {
  QCborStreamReader reader(bytes);
  QCborValue value = QCborValue::fromCbor(reader);
  if (reader.lastError() != QCborError::NoError || reader.currentOffset() != bytes.size())
    return std::nullopt;
  return value;
}

}  // namespace

MethodResult::MethodResult(Kind kind, QCborValue value, QString code, QString message)
    : kind_(kind),
      value_(std::move(value)),
      errorCode_(std::move(code)),
      errorMessage_(std::move(message)) {}

MethodResult MethodResult::success(QCborValue value) {
  return MethodResult(Kind::Success, std::move(value), {}, {});
}

MethodResult MethodResult::error(QString code, QString message, QCborValue details) {
  return MethodResult(Kind::Error, std::move(details), std::move(code), std::move(message));
}

MethodResult MethodResult::notImplemented() {
  return MethodResult(Kind::NotImplemented, QCborValue(QCborValue::Null), {}, {});
}

bool operator==(const MethodResult& a, const MethodResult& b) {
  return a.kind_ == b.kind_ && a.value_ == b.value_ && a.errorCode_ == b.errorCode_ &&
         a.errorMessage_ == b.errorMessage_ && a.errorMessage_.isNull() == b.errorMessage_.isNull();
}

const StandardMethodCodec& StandardMethodCodec::instance() {
  static const StandardMethodCodec codec;
  return codec;
}

QByteArray StandardMethodCodec::encodeMethodCall(const MethodCall& call) const {
  return QCborValue(QCborArray{call.method, call.arguments}).toCbor();
}

std::optional<MethodCall> StandardMethodCodec::decodeMethodCall(const QByteArray& bytes) const {
  const auto value = readSingleItem(bytes);
  if (!value || !value->isArray()) return std::nullopt;
  const QCborArray array = value->toArray();
  if (array.size() != 2 || !array.at(0).isString()) return std::nullopt;
  return MethodCall{array.at(0).toString(), array.at(1)};
}

QByteArray StandardMethodCodec::encodeResult(const MethodResult& result) const {
  switch (result.kind()) {
    case MethodResult::Kind::Success:
      return QCborValue(QCborArray{successTag, result.value()}).toCbor();
    case MethodResult::Kind::Error: {
      const QCborValue message = result.errorMessage().isNull() ? QCborValue(QCborValue::Null)
                                                                : QCborValue(result.errorMessage());
      return QCborValue(QCborArray{errorTag, result.errorCode(), message, result.errorDetails()})
          .toCbor();
    }
    case MethodResult::Kind::NotImplemented:
      break;
  }
  return {};
}

std::optional<MethodResult> StandardMethodCodec::decodeResult(const QByteArray& bytes) const {
  if (bytes.isEmpty()) return MethodResult::notImplemented();
  const auto value = readSingleItem(bytes);
  if (!value || !value->isArray()) return std::nullopt;
  const QCborArray array = value->toArray();
  if (array.size() == 2 && array.at(0).isInteger() && array.at(0).toInteger() == successTag)
    return MethodResult::success(array.at(1));
  if (array.size() == 4 && array.at(0).isInteger() && array.at(0).toInteger() == errorTag &&
      array.at(1).isString() && (array.at(2).isString() || array.at(2).isNull())) {
    QString message;
    if (array.at(2).isString()) {
      message = array.at(2).toString();
      if (message.isNull())  // an empty CBOR text reads back as a null QString
        message = QString::fromLatin1("");
    }
    return MethodResult::error(array.at(1).toString(), message, array.at(3));
  }
  return std::nullopt;
}

}  // namespace kivo::engine
