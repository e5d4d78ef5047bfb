#include "presentation/practice/answer_typing.h"

#include "presentation/shared/kivo_ui.h"

#include <QCoreApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QQuickItem>

KIVO_LINK_QML_MODULE(Kivo_School_Practice)

namespace kivo {

namespace {

// The half-width form of one UTF-16 unit, or the unit itself.
char16_t halfWidth(char16_t unit) {
  if ((unit >= u'\uFF10' && unit <= u'\uFF19') || (unit >= u'\uFF21' && unit <= u'\uFF3A') ||
      (unit >= u'\uFF41' && unit <= u'\uFF5A')) {
    // The full-width forms lie 0xFEE0 above their ASCII counterparts.
    return static_cast<char16_t>(unit - 0xFEE0);
  }
  if (unit == u'\u3000') {
    return u' ';
  }
  return unit;
}

}  // namespace

QString halfWidthTyping(const QString& text) {
  QString mapped = text;
  for (QChar& character : mapped) {
    character = QChar(halfWidth(character.unicode()));
  }
  return mapped;
}

HalfWidthTyping::HalfWidthTyping(QObject* parent) : QObject(parent) {}

HalfWidthTyping::~HalfWidthTyping() {
  if (target_) {
    target_->removeEventFilter(this);
  }
}

QQuickItem* HalfWidthTyping::target() const { return target_; }

void HalfWidthTyping::setTarget(QQuickItem* target) {
  if (target_ == target) {
    return;
  }
  if (target_) {
    target_->removeEventFilter(this);
  }
  target_ = target;
  if (target_) {
    target_->installEventFilter(this);
  }
  Q_EMIT targetChanged();
}

bool HalfWidthTyping::eventFilter(QObject* watched, QEvent* event) {
  if (watched != target_ || resending_) {
    return false;
  }
  if (event->type() == QEvent::InputMethod) {
    // An input method's committed text is mapped in place; what it is still
    // composing (the preedit) is not text of the field yet.
    auto* input = static_cast<QInputMethodEvent*>(event);
    const QString mapped = halfWidthTyping(input->commitString());
    if (mapped != input->commitString()) {
      input->setCommitString(mapped, input->replacementStart(), input->replacementLength());
    }
    return false;
  }
  if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
    auto* key = static_cast<QKeyEvent*>(event);
    const QString mapped = halfWidthTyping(key->text());
    if (mapped == key->text()) {
      return false;
    }
    // A key event's text cannot be changed: the field gets a copy with the
    // mapped text instead of the typed one.
    QKeyEvent copy(key->type(), key->key(), key->modifiers(), key->nativeScanCode(),
                   key->nativeVirtualKey(), key->nativeModifiers(), mapped, key->isAutoRepeat(),
                   key->count(), key->device());
    resending_ = true;
    QCoreApplication::sendEvent(watched, &copy);
    resending_ = false;
    key->setAccepted(copy.isAccepted());
    return true;
  }
  return false;
}

}  // namespace kivo
