#include "presentation/shared/scratchpad.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace kivo {

ScratchpadState::ScratchpadState(QObject* parent) : QObject(parent) {}

void ScratchpadState::setIdentity(const QString& identity) {
  if (identity_ == identity) {
    return;
  }
  // Another question or example: a new pad, collapsed and empty.
  identity_ = identity;
  Q_EMIT identityChanged();
  clear();
  setExpanded(false);
}

void ScratchpadState::setExpanded(bool expanded) {
  if (expanded_ == expanded) {
    return;
  }
  expanded_ = expanded;
  Q_EMIT expandedChanged();
}

void ScratchpadState::begin(QPointF point) {
  strokes_.append(QPolygonF{point});
  Q_EMIT strokesChanged();
}

void ScratchpadState::extend(QPointF point) {
  if (strokes_.isEmpty()) {
    return;
  }
  strokes_.last().append(point);
  Q_EMIT strokesChanged();
}

void ScratchpadState::clear() {
  if (strokes_.isEmpty()) {
    return;
  }
  strokes_.clear();
  Q_EMIT strokesChanged();
}

Ink::Ink(QQuickItem* parent) : QQuickPaintedItem(parent) {
  setAntialiasing(true);
  setAcceptedMouseButtons(Qt::LeftButton);
}

void Ink::setPad(ScratchpadState* pad) {
  if (pad_ == pad) {
    return;
  }
  QObject::disconnect(watch_);
  pad_ = pad;
  if (pad_) {
    watch_ = connect(pad_, &ScratchpadState::strokesChanged, this, &Ink::takeStrokes);
  }
  takeStrokes();
  Q_EMIT padChanged();
}

void Ink::takeStrokes() {
  painted_ = pad_ ? pad_->strokes() : QList<QPolygonF>();
  // Our own copy: a later change of the pad does not reach a picture that
  // is being painted.
  painted_.detach();
  update();
}

void Ink::paint(QPainter* painter) {
  QPainterPath area;
  area.addRoundedRect(QRectF(0, 0, width(), height()), kRadius, kRadius);
  painter->setRenderHint(QPainter::Antialiasing);
  painter->fillPath(area, QColor::fromRgba(kBackground));
  painter->setClipPath(area);
  QPen pen(QColor::fromRgba(kStroke), kStrokeWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  painter->setPen(pen);
  for (const QPolygonF& stroke : painted_) {
    // One point is a tap, which draws nothing.
    if (stroke.size() >= 2) {
      painter->drawPolyline(stroke);
    }
  }
}

void Ink::mousePressEvent(QMouseEvent* event) {
  if (!pad_) {
    event->ignore();
    return;
  }
  drawing_ = true;
  // Keeps the drag from a surrounding flickable, inside the area or not.
  setKeepMouseGrab(true);
  pad_->begin(event->position());
  event->accept();
}

void Ink::mouseMoveEvent(QMouseEvent* event) {
  if (drawing_ && pad_) {
    pad_->extend(event->position());
  }
  event->accept();
}

void Ink::mouseReleaseEvent(QMouseEvent* event) {
  drawing_ = false;
  setKeepMouseGrab(false);
  event->accept();
}

}  // namespace kivo
