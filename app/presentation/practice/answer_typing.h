#pragma once

// Typing into an answer field. A Chinese input method left in full-width
// mode types "１" for 1 and "Ａ" for A; grading tells the two widths apart,
// so the field must not let the input method's width decide the answer.

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QString>

namespace kivo {

// `text` with the full-width digits (U+FF10–FF19) and Latin letters
// (U+FF21–FF3A, U+FF41–FF5A) in their half-width forms and the ideographic
// space (U+3000) as a space. Every other character, Chinese punctuation
// included, stays as it is; the length does not change.
QString halfWidthTyping(const QString& text);

// Put on an answer field (`target`): what is typed there, by keys or
// committed by an input method, reaches the field in its half-width form.
// Text set by the page itself is left alone.
class HalfWidthTyping : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QQuickItem* target READ target WRITE setTarget NOTIFY targetChanged)

 public:
  explicit HalfWidthTyping(QObject* parent = nullptr);
  ~HalfWidthTyping() override;

  QQuickItem* target() const;
  void setTarget(QQuickItem* target);

 Q_SIGNALS:
  void targetChanged();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QPointer<QQuickItem> target_;
  // Set while the mapped key event is delivered in place of the typed one.
  bool resending_ = false;
};

}  // namespace kivo
