#pragma once

#include "kivo/engine/export.h"

#include <QByteArray>
#include <QCborValue>
#include <QString>

#include <optional>

namespace kivo::engine {

struct KIVO_ENGINE_EXPORT MethodCall {
  QString method;
  QCborValue arguments{QCborValue::Null};

  friend bool operator==(const MethodCall&, const MethodCall&) = default;
};

// The outcome of a method call as the caller sees it.
class KIVO_ENGINE_EXPORT MethodResult {
 public:
  enum class Kind { Success, Error, NotImplemented };

  MethodResult() : MethodResult(Kind::NotImplemented, QCborValue(QCborValue::Null), {}, {}) {}

  static MethodResult success(QCborValue value = QCborValue(QCborValue::Null));
  // A null message stays null across the codec (it is not turned into "").
  static MethodResult error(QString code, QString message = {},
                            QCborValue details = QCborValue(QCborValue::Null));
  static MethodResult notImplemented();

  Kind kind() const { return kind_; }
  bool isSuccess() const { return kind_ == Kind::Success; }
  const QCborValue& value() const { return value_; }
  const QString& errorCode() const { return errorCode_; }
  const QString& errorMessage() const { return errorMessage_; }
  const QCborValue& errorDetails() const { return value_; }

  friend bool operator==(const MethodResult& a, const MethodResult& b);

 private:
  MethodResult(Kind kind, QCborValue value, QString code, QString message);

  Kind kind_;
  QCborValue value_;  // success value or error details
  QString errorCode_;
  QString errorMessage_;
};

// Turns calls and results into bytes for the messenger and back. Decoding
// gives none for bytes that are not a well-formed call or result.
class KIVO_ENGINE_EXPORT MethodCodec {
 public:
  virtual ~MethodCodec() = default;
  virtual QByteArray encodeMethodCall(const MethodCall& call) const = 0;
  virtual std::optional<MethodCall> decodeMethodCall(const QByteArray& bytes) const = 0;
  virtual QByteArray encodeResult(const MethodResult& result) const = 0;
  virtual std::optional<MethodResult> decodeResult(const QByteArray& bytes) const = 0;
};

// The standard codec, CBOR throughout:
//   call           [method: text, arguments: any]
//   success        [0, value: any]
//   error          [1, code: text, message: text or null, details: any]
//   not implemented  no bytes at all (also what a channel without a handler answers)
// Trailing bytes after the one top-level item make the message malformed.
class KIVO_ENGINE_EXPORT StandardMethodCodec final : public MethodCodec {
 public:
  static const StandardMethodCodec& instance();

  QByteArray encodeMethodCall(const MethodCall& call) const override;
  std::optional<MethodCall> decodeMethodCall(const QByteArray& bytes) const override;
  QByteArray encodeResult(const MethodResult& result) const override;
  std::optional<MethodResult> decodeResult(const QByteArray& bytes) const override;
};

}  // namespace kivo::engine
