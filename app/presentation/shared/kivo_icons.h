#pragma once

// The small painted views the QML pages use: the brand mark, the night
// panel's backdrop, the line symbols and a decoded picture.

#include "presentation/shared/kivo_theme.h"

#include <QtQml/qqmlregistration.h>
#include <QColor>
#include <QImage>
#include <QQuickPaintedItem>
#include <QSizeF>

class QPainter;

namespace kivo {

// Paints the brand's glowing insect, drawn in a 100×100 square that is
// centred in the box and scaled to its shorter side.
class KivoPainter {
 public:
  void paint(QPainter& painter, QSizeF size) const;
};

// The brand mark, filling the box its parent gives it.
class KivoMark : public QQuickPaintedItem {
  Q_OBJECT
  QML_ELEMENT

 public:
  explicit KivoMark(QQuickItem* parent = nullptr);
  void paint(QPainter* painter) override;
};

// The night panel's backdrop: the rounded gradient card with the large mark
// sticking out over its top-right corner, clipped to the rounded shape.
class NightBackdrop : public QQuickPaintedItem {
  Q_OBJECT
  QML_ELEMENT

 public:
  explicit NightBackdrop(QQuickItem* parent = nullptr);
  void paint(QPainter* painter) override;
};

// Line symbols drawn for the views (Qt 6.4's Material style ships no icon set).
class KivoIcon : public QQuickPaintedItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(Symbol symbol READ symbol WRITE setSymbol NOTIFY symbolChanged)
  Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)

 public:
  enum class Symbol {
    Bookmark,
    CloudOff,
    Phone,
    Password,
    Back,
    Home,
    Book,
    EditNote,
    Person,
    Sparkle,
    Refresh,
    Check,
    Play,
    LightBulb,
    ExpandMore,
    Speaker,
    CheckCircle,
    Pause,
    PictureInPicture,
    OpenInFull,
    Fullscreen,
    FullscreenExit,
  };
  Q_ENUM(Symbol)

  explicit KivoIcon(QQuickItem* parent = nullptr);
  void paint(QPainter* painter) override;

  Symbol symbol() const { return symbol_; }
  void setSymbol(Symbol symbol);
  QColor color() const { return color_; }
  void setColor(const QColor& color);

 Q_SIGNALS:
  void symbolChanged();
  void colorChanged();

 private:
  Symbol symbol_ = Symbol::Bookmark;
  QColor color_ = QColor::fromRgba(palette::primary);
};

// Shows a decoded picture scaled into its box, keeping its proportions.
class KivoPicture : public QQuickPaintedItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QImage image READ image WRITE setImage NOTIFY imageChanged)

 public:
  explicit KivoPicture(QQuickItem* parent = nullptr);
  void paint(QPainter* painter) override;

  QImage image() const { return image_; }
  void setImage(const QImage& image);

 Q_SIGNALS:
  void imageChanged();

 private:
  QImage image_;
};

}  // namespace kivo
