#pragma once

// A small free-hand drawing pad for working a question out by hand
// (Scratchpad.qml). The drawing is never stored or sent: it lives as long as
// the pad, and a new identity (another question or example) starts it empty.

#include <QtQml/qqmlregistration.h>
#include <QColor>
#include <QList>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QPolygonF>
#include <QQuickPaintedItem>
#include <QString>

namespace kivo {

// The strokes drawn so far, in drawing order; each stroke's points are in
// logical pixels from the drawing area's top-left corner.
class ScratchpadState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  // What the pad is for (a question id, an example's index); changing it
  // starts an empty, collapsed pad.
  Q_PROPERTY(QString identity READ identity WRITE setIdentity NOTIFY identityChanged)
  Q_PROPERTY(bool expanded READ expanded WRITE setExpanded NOTIFY expandedChanged)
  Q_PROPERTY(int strokeCount READ strokeCount NOTIFY strokesChanged)

 public:
  explicit ScratchpadState(QObject* parent = nullptr);

  QString identity() const { return identity_; }
  void setIdentity(const QString& identity);
  bool expanded() const { return expanded_; }
  void setExpanded(bool expanded);
  int strokeCount() const { return static_cast<int>(strokes_.size()); }
  const QList<QPolygonF>& strokes() const { return strokes_; }

  // A drag starts a stroke at `point`; its movements extend the last stroke.
  Q_INVOKABLE void begin(QPointF point);
  Q_INVOKABLE void extend(QPointF point);
  // "清空草稿".
  Q_INVOKABLE void clear();

 Q_SIGNALS:
  void identityChanged();
  void expandedChanged();
  void strokesChanged();

 private:
  QString identity_;
  bool expanded_ = false;
  QList<QPolygonF> strokes_;
};

// Paints a pad's strokes over its rounded background, and turns the drags
// that start on it into strokes (including the points of a drag that leaves
// it; those are clipped when painted).
class Ink : public QQuickPaintedItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(ScratchpadState* pad READ pad WRITE setPad NOTIFY padChanged)

 public:
  static constexpr QRgb kBackground = 0xFFEFF5F9;
  static constexpr QRgb kStroke = 0xFF244555;
  static constexpr qreal kStrokeWidth = 3.0;
  static constexpr qreal kRadius = 12;

  explicit Ink(QQuickItem* parent = nullptr);

  ScratchpadState* pad() const { return pad_; }
  void setPad(ScratchpadState* pad);
  // The copy of the strokes the next painting draws.
  const QList<QPolygonF>& painted() const { return painted_; }

  void paint(QPainter* painter) override;

 Q_SIGNALS:
  void padChanged();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void takeStrokes();

  QPointer<ScratchpadState> pad_;
  QMetaObject::Connection watch_;
  QList<QPolygonF> painted_;
  bool drawing_ = false;
};

}  // namespace kivo
