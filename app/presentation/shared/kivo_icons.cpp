/*
 * Draws the insect mark, the backdrop card, the symbols and a fitted picture with QPainter, at
 * whatever size the item has. The mark and the symbols are laid out in fixed squares, 100 and 24
 * units wide, which are centred in the box and scaled to its shorter side. KivoMark and
 * NightBackdrop both draw the insect through KivoPainter. A symbol goes from its enum value
 * through symbolPath() to one outline, filled with the current colour. The setters store a changed
 * value, emit its signal and ask for a repaint, so painting only reads state.
 */
#include "presentation/shared/kivo_icons.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QRadialGradient>
#include <QtMath>

namespace kivo {

void KivoPainter::paint(QPainter& painter, QSizeF size) const {
  const qreal side = std::min(size.width(), size.height());
  // An item without a size yet has nothing to draw, and a scale of 0 would leave the painter with
  // a transform that cannot be inverted.
  if (side <= 0) {
    return;
  }
  // Paired with restore() at the end, so the caller gets its own transform, pen and brush back.
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  // Move first, then scale: the offset is in the caller's units. A 200×100 box gives side 100, an
  // offset of (50, 0) and a scale of 1.
  painter.translate((size.width() - side) / 2, (size.height() - side) / 2);
  painter.scale(side / 100, side / 100);

  // Both stops share one RGB value and differ only in alpha, and the gradient's radius equals the
  // circle's, so the glow fades out exactly at the edge and shows no rim.
  QRadialGradient glow(QPointF(50, 50), 39);
  glow.setColorAt(0, QColor::fromRgba(0x80FFD56F));
  glow.setColorAt(1, QColor::fromRgba(0x00FFD56F));
  painter.setBrush(glow);
  painter.drawEllipse(QPointF(50, 50), 39, 39);

  painter.setBrush(QColor::fromRgba(0x91FFE6A4));
  painter.drawEllipse(QPointF(29, 23), 1.8, 1.8);
  painter.drawEllipse(QPointF(71, 34), 2.5, 2.5);
  painter.drawEllipse(QPointF(77, 62), 1.4, 1.4);
  painter.drawEllipse(QPointF(30, 69), 2.2, 2.2);

  // From here the coordinates are relative to the insect's own centre, tilted by 0.4 radians,
  // about 23 degrees counter-clockwise. The parts are painted from back to front: wings, body,
  // head, eyes. Another order would hide the smaller parts.
  painter.translate(51, 49);
  painter.rotate(qRadiansToDegrees(-0.4));
  painter.setBrush(QColor::fromRgba(0xFFC9E8EF));
  painter.drawEllipse(QRectF(QPointF(-24, -14), QPointF(-3, -3)));
  painter.drawEllipse(QRectF(QPointF(3, -14), QPointF(24, -3)));
  painter.setBrush(QColor::fromRgba(0xFFFFD56F));
  painter.drawEllipse(QRectF(QPointF(-9, -9), QPointF(9, 23)));
  painter.setBrush(QColor::fromRgba(0xFFFFEBAE));
  painter.drawEllipse(QPointF(0, -10), 8, 8);
  painter.setBrush(QColor::fromRgba(0xFF142945));
  painter.drawEllipse(QPointF(-2.3, -11), 1.1, 1.1);
  painter.drawEllipse(QPointF(2.3, -11), 1.1, 1.1);
  painter.restore();
}

KivoMark::KivoMark(QQuickItem* parent) : QQuickPaintedItem(parent) { setAntialiasing(true); }

void KivoMark::paint(QPainter* painter) { KivoPainter().paint(*painter, size()); }

NightBackdrop::NightBackdrop(QQuickItem* parent) : QQuickPaintedItem(parent) {
  setAntialiasing(true);
}

void NightBackdrop::paint(QPainter* painter) {
  const QRectF box(QPointF(0, 0), size());
  QPainterPath shape;
  shape.addRoundedRect(box, 28, 28);
  painter->setRenderHint(QPainter::Antialiasing);
  // The clip stays set while the mark is drawn below; without it the part of the mark beyond the
  // card would show outside the rounded corner.
  painter->setClipPath(shape);
  QLinearGradient night(box.bottomLeft(), box.topRight());
  night.setColorAt(0, QColor::fromRgba(palette::nightStart));
  night.setColorAt(1, QColor::fromRgba(palette::nightEnd));
  painter->fillPath(shape, night);
  // The large mark's box sits 22 above the top edge and 5 beyond the right one.
  constexpr qreal markSide = 175;
  // With a card 400 wide the mark starts at x = 400 + 5 - 175 = 230 and ends at 405; vertically it
  // runs from -22 to 153.
  painter->translate(box.width() + 5 - markSide, -22);
  KivoPainter().paint(*painter, QSizeF(markSide, markSide));
}

KivoIcon::KivoIcon(QQuickItem* parent) : QQuickPaintedItem(parent) {
  setAntialiasing(true);
  // The size used when the page sets none; at 24 the symbols are drawn at scale 1.
  setImplicitSize(24, 24);
}

void KivoIcon::setSymbol(Symbol symbol) {
  // Setting the same value again neither notifies bindings nor repaints. The new value is stored
  // before the signal, so a handler that reads the property sees it.
  if (symbol_ != symbol) {
    symbol_ = symbol;
    Q_EMIT symbolChanged();
    update();
  }
}

void KivoIcon::setColor(const QColor& color) {
  if (color_ != color) {
    color_ = color;
    Q_EMIT colorChanged();
    update();
  }
}

namespace {

// Turns a centre line into the outline of its stroke, so that symbols can be combined with
// united() and subtracted() and filled with a single colour. The round caps reach half the width
// beyond each end of the line.
QPainterPath strokeOf(const QPainterPath& path, qreal width) {
  QPainterPathStroker stroker;
  stroker.setWidth(width);
  stroker.setCapStyle(Qt::RoundCap);
  stroker.setJoinStyle(Qt::RoundJoin);
  return stroker.createStroke(path);
}

// Four corner marks of a screen, pointing out (full screen) or in (leave it).
QPainterPath screenCorners(bool inward) {
  QPainterPath corners;
  // Each corner's point and the directions of its two arms, towards the centre.
  const struct {
    qreal x, y, dx, dy;
  } marks[] = {{4, 4, 1, 1}, {20, 4, -1, 1}, {20, 20, -1, -1}, {4, 20, 1, -1}};
  // For the mark at (4, 4), pointing out draws (4, 9), (4, 4), (9, 4). Pointing in moves the
  // corner to (9, 9) and turns the arms round: (9, 4), (9, 9), (4, 9). Both forms fill the same
  // 5-unit square.
  for (const auto& mark : marks) {
    // Pointing in, the mark's corner sits 5 nearer the centre.
    const qreal x = inward ? mark.x + 5 * mark.dx : mark.x;
    const qreal y = inward ? mark.y + 5 * mark.dy : mark.y;
    const qreal armX = inward ? -mark.dx : mark.dx;
    const qreal armY = inward ? -mark.dy : mark.dy;
    corners.moveTo(x, y + 5 * armY);
    corners.lineTo(x, y);
    corners.lineTo(x + 5 * armX, y);
  }
  return strokeOf(corners, 2);
}

// The symbols, as filled outlines in a 24×24 square.
QPainterPath symbolPath(KivoIcon::Symbol symbol) {
  QPainterPath path;
  switch (symbol) {
    case KivoIcon::Symbol::Bookmark: {
      QPainterPath outline;
      outline.moveTo(6, 3.5);
      outline.lineTo(18, 3.5);
      outline.lineTo(18, 20.5);
      outline.lineTo(12, 17);
      outline.lineTo(6, 20.5);
      outline.closeSubpath();
      return strokeOf(outline, 2);
    }
    case KivoIcon::Symbol::CloudOff: {
      // Three ellipses and a rectangle for the flat base are merged before stroking, so that only
      // the outer contour of the cloud gets a line and not the edges where the parts overlap.
      QPainterPath cloud;
      cloud.addEllipse(QPointF(8, 14.5), 4.5, 4.5);
      QPainterPath part;
      part.addEllipse(QPointF(13, 11), 6, 6);
      cloud = cloud.united(part);
      part = QPainterPath();
      part.addEllipse(QPointF(18, 15), 4, 4);
      cloud = cloud.united(part);
      part = QPainterPath();
      part.addRect(QRectF(QPointF(8, 14), QPointF(18, 19)));
      cloud = cloud.united(part).simplified();
      QPainterPath slash;
      slash.moveTo(3, 3);
      slash.lineTo(21, 21);
      // The slash is first cut out 5 wide and then drawn 2 wide, which leaves a gap of 1.5 on each
      // side between it and the cloud.
      return strokeOf(cloud, 2).subtracted(strokeOf(slash, 5)).united(strokeOf(slash, 2));
    }
    case KivoIcon::Symbol::Phone: {
      QPainterPath body;
      body.addRoundedRect(QRectF(QPointF(7, 2.5), QPointF(17, 21.5)), 2, 2);
      QPainterPath speaker;
      speaker.moveTo(11, 18);
      speaker.lineTo(13, 18);
      return strokeOf(body, 2).united(strokeOf(speaker, 2));
    }
    case KivoIcon::Symbol::Password: {
      QPainterPath body;
      body.addRoundedRect(QRectF(QPointF(5, 10.5), QPointF(19, 21)), 2, 2);
      QPainterPath shackle;
      shackle.moveTo(8, 10.5);
      shackle.lineTo(8, 7.5);
      // Qt measures angles counter-clockwise from three o'clock, so a sweep of -180 from 180 runs
      // over the top, from (8, 7.5) through (12, 3) to (16, 7.5).
      shackle.arcTo(QRectF(8, 3, 8, 9), 180, -180);
      shackle.lineTo(16, 10.5);
      path = strokeOf(body, 2).united(strokeOf(shackle, 2));
      // The keyhole is a filled dot. It lies wholly in the hollow of the body, clear of the
      // stroked outline, so it can be added without a union.
      path.addEllipse(QPointF(12, 15.75), 1.6, 1.6);
      return path;
    }
    case KivoIcon::Symbol::Back: {
      QPainterPath arrow;
      arrow.moveTo(20, 12);
      arrow.lineTo(4.5, 12);
      arrow.moveTo(11, 5);
      arrow.lineTo(4, 12);
      arrow.lineTo(11, 19);
      return strokeOf(arrow, 2);
    }
    case KivoIcon::Symbol::Home: {
      QPainterPath house;
      house.moveTo(3.5, 11);
      house.lineTo(12, 3.5);
      house.lineTo(20.5, 11);
      house.moveTo(6, 9.5);
      house.lineTo(6, 20);
      house.lineTo(18, 20);
      house.lineTo(18, 9.5);
      QPainterPath door;
      door.moveTo(10, 20);
      door.lineTo(10, 14);
      door.lineTo(14, 14);
      door.lineTo(14, 20);
      return strokeOf(house, 2).united(strokeOf(door, 2));
    }
    case KivoIcon::Symbol::Book: {
      QPainterPath pages;
      // The contour starts at the top of the spine, goes round the left page, the bottom edge and
      // the right page, and comes back to (12, 6).
      pages.moveTo(12, 6);
      pages.cubicTo(9.5, 4.5, 6, 4.2, 3, 4.8);
      pages.lineTo(3, 18.8);
      pages.cubicTo(6, 18.2, 9.5, 18.5, 12, 20);
      pages.cubicTo(14.5, 18.5, 18, 18.2, 21, 18.8);
      pages.lineTo(21, 4.8);
      pages.cubicTo(18, 4.2, 14.5, 4.5, 12, 6);
      // The pen is back at the top of the spine here, so this one line draws the fold.
      pages.lineTo(12, 20);
      return strokeOf(pages, 2);
    }
    case KivoIcon::Symbol::EditNote: {
      QPainterPath lines;
      // The lines get shorter downwards, ending at 14, 11 and 8, to leave room for the slanted
      // pencil.
      lines.moveTo(3.5, 6);
      lines.lineTo(14, 6);
      lines.moveTo(3.5, 11);
      lines.lineTo(11, 11);
      lines.moveTo(3.5, 16);
      lines.lineTo(8, 16);
      QPainterPath pencil;
      pencil.moveTo(11.5, 20.5);
      pencil.lineTo(12.2, 17.3);
      pencil.lineTo(18.5, 11);
      pencil.lineTo(21, 13.5);
      pencil.lineTo(14.7, 19.8);
      pencil.closeSubpath();
      return strokeOf(lines, 2).united(strokeOf(pencil, 1.8));
    }
    case KivoIcon::Symbol::Person: {
      QPainterPath head;
      head.addEllipse(QPointF(12, 8), 3.8, 3.8);
      QPainterPath body;
      body.moveTo(4.5, 20.5);
      body.cubicTo(4.5, 15.5, 8, 13.8, 12, 13.8);
      body.cubicTo(16, 13.8, 19.5, 15.5, 19.5, 20.5);
      return strokeOf(head, 2).united(strokeOf(body, 2));
    }
    case KivoIcon::Symbol::Sparkle: {
      // A four-pointed star with a small one beside it, filled.
      QPainterPath star;
      star.moveTo(10, 2.5);
      // The control points lie one unit from the star's centre (10, 10), which pulls the sides
      // inwards and makes the points sharp.
      star.quadTo(11, 9, 17.5, 10);
      star.quadTo(11, 11, 10, 17.5);
      star.quadTo(9, 11, 2.5, 10);
      star.quadTo(9, 9, 10, 2.5);
      star.closeSubpath();
      QPainterPath small;
      small.moveTo(18, 14);
      small.quadTo(18.5, 17.5, 21.5, 18);
      small.quadTo(18.5, 18.5, 18, 21.5);
      small.quadTo(17.5, 18.5, 14.5, 18);
      small.quadTo(17.5, 17.5, 18, 14);
      small.closeSubpath();
      return star.united(small);
    }
    case KivoIcon::Symbol::Refresh: {
      QPainterPath arc;
      // arcMoveTo() puts the pen on the arc first; without it arcTo() would add a straight line
      // from (0, 0). The arc runs 300 degrees counter-clockwise from 60, leaving the gap at the
      // upper right, where the arrow head sits.
      arc.arcMoveTo(QRectF(4, 4, 16, 16), 60);
      arc.arcTo(QRectF(4, 4, 16, 16), 60, 300);
      QPainterPath head;
      head.moveTo(14.5, 3);
      head.lineTo(16.5, 5.5);
      head.lineTo(13.5, 7.5);
      return strokeOf(arc, 2).united(strokeOf(head, 2));
    }
    case KivoIcon::Symbol::Check: {
      QPainterPath tick;
      tick.moveTo(5, 12.5);
      tick.lineTo(10, 17.5);
      tick.lineTo(19.5, 7);
      return strokeOf(tick, 2.4);
    }
    case KivoIcon::Symbol::Play: {
      QPainterPath triangle;
      triangle.moveTo(8, 5);
      triangle.lineTo(19, 12);
      triangle.lineTo(8, 19);
      triangle.closeSubpath();
      // Returned without a stroke, so the triangle is solid and its corners stay sharp.
      return triangle;
    }
    case KivoIcon::Symbol::LightBulb: {
      // A round glass over a narrow neck, with the base's two lines below.
      QPainterPath glass;
      glass.moveTo(9.5, 17);
      glass.lineTo(9.5, 14.6);
      glass.cubicTo(7.4, 13.4, 6, 11.3, 6, 9);
      glass.cubicTo(6, 5.7, 8.7, 3, 12, 3);
      glass.cubicTo(15.3, 3, 18, 5.7, 18, 9);
      glass.cubicTo(18, 11.3, 16.6, 13.4, 14.5, 14.6);
      glass.lineTo(14.5, 17);
      glass.closeSubpath();
      QPainterPath base;
      base.moveTo(9.5, 20);
      base.lineTo(14.5, 20);
      return strokeOf(glass, 2).united(strokeOf(base, 2));
    }
    case KivoIcon::Symbol::ExpandMore: {
      QPainterPath chevron;
      chevron.moveTo(6, 9.5);
      chevron.lineTo(12, 15.5);
      chevron.lineTo(18, 9.5);
      return strokeOf(chevron, 2);
    }
    case KivoIcon::Symbol::Speaker: {
      // A loudspeaker with two sound waves.
      QPainterPath box;
      box.moveTo(3.5, 9);
      box.lineTo(7.5, 9);
      box.lineTo(12.5, 4.5);
      box.lineTo(12.5, 19.5);
      box.lineTo(7.5, 15);
      box.lineTo(3.5, 15);
      box.closeSubpath();
      QPainterPath waves;
      // Each wave is centred on the horizontal axis y = 12: 50 to -50 degrees for the inner one,
      // 55 to -55 for the outer. The second arcMoveTo() keeps the two from being joined by a line.
      waves.arcMoveTo(QRectF(10, 8, 8, 8), 50);
      waves.arcTo(QRectF(10, 8, 8, 8), 50, -100);
      waves.arcMoveTo(QRectF(8, 4, 14, 16), 55);
      waves.arcTo(QRectF(8, 4, 14, 16), 55, -110);
      return strokeOf(box, 2).united(strokeOf(waves, 2));
    }
    case KivoIcon::Symbol::CheckCircle: {
      QPainterPath ring;
      ring.addEllipse(QPointF(12, 12), 9, 9);
      QPainterPath tick;
      tick.moveTo(7.8, 12.3);
      tick.lineTo(10.7, 15.2);
      tick.lineTo(16.3, 9.3);
      return strokeOf(ring, 2).united(strokeOf(tick, 2));
    }
    case KivoIcon::Symbol::Pause: {
      QPainterPath bars;
      bars.addRect(QRectF(6.5, 5, 3.5, 14));
      bars.addRect(QRectF(14, 5, 3.5, 14));
      return bars;
    }
    case KivoIcon::Symbol::PictureInPicture: {
      // A screen with a small filled window in its lower right corner.
      QPainterPath screen;
      screen.addRoundedRect(QRectF(3, 5, 18, 14), 1.5, 1.5);
      QPainterPath inset;
      // The inset ends at (18.5, 16.5) and the inner edge of the frame's stroke lies at (20, 18),
      // so a gap of 1.5 stays free on both sides.
      inset.addRect(QRectF(12, 12, 6.5, 4.5));
      return strokeOf(screen, 2).united(inset);
    }
    case KivoIcon::Symbol::OpenInFull: {
      // Two arrows pointing out to opposite corners.
      QPainterPath arrows;
      arrows.moveTo(13.5, 4);
      arrows.lineTo(20, 4);
      arrows.lineTo(20, 10.5);
      // Going back to the corner starts the shaft; it ends short of the centre, so the two arrows
      // do not touch.
      arrows.moveTo(20, 4);
      arrows.lineTo(13.5, 10.5);
      arrows.moveTo(10.5, 20);
      arrows.lineTo(4, 20);
      arrows.lineTo(4, 13.5);
      arrows.moveTo(4, 20);
      arrows.lineTo(10.5, 13.5);
      return strokeOf(arrows, 2);
    }
    case KivoIcon::Symbol::Fullscreen:
      return screenCorners(false);
    case KivoIcon::Symbol::FullscreenExit:
      return screenCorners(true);
  }
  // Reached only by a value outside the enumerators; the empty path then draws nothing.
  return path;
}

}  // namespace

// Builds the outline anew on each repaint and fills it. A 48×24 box gives side 24, so the symbol
// is moved 12 to the right and drawn at scale 1.
void KivoIcon::paint(QPainter* painter) {
  const qreal side = std::min(width(), height());
  painter->setRenderHint(QPainter::Antialiasing);
  painter->translate((width() - side) / 2, (height() - side) / 2);
  painter->scale(side / 24, side / 24);
  painter->fillPath(symbolPath(symbol_), color_);
}

KivoPicture::KivoPicture(QQuickItem* parent) : QQuickPaintedItem(parent) { setAntialiasing(true); }

void KivoPicture::setImage(const QImage& image) {
  // QImage compares pixels when the two images do not share their data, so an equal copy causes no
  // repaint, at the cost of that comparison.
  if (image_ != image) {
    image_ = image;
    Q_EMIT imageChanged();
    update();
  }
}

void KivoPicture::paint(QPainter* painter) {
  if (image_.isNull()) {
    return;
  }
  // The picture is enlarged as well as reduced to fit. One of 400×200 in a 100×100 box becomes
  // 100×50 and is drawn from (0, 25), leaving the bands above and below unpainted.
  const QSizeF fitted = QSizeF(image_.size()).scaled(size(), Qt::KeepAspectRatio);
  const QRectF target(QPointF((width() - fitted.width()) / 2, (height() - fitted.height()) / 2),
                      fitted);
  painter->setRenderHint(QPainter::SmoothPixmapTransform);
  painter->drawImage(target, image_);
}

}  // namespace kivo
