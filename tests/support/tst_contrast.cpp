#include "support/contrast.h"

#include <QPainter>
#include <QTest>

#include <cmath>

using namespace kivo::test;

namespace {

// A card of `back` with a block of `text` standing for the glyphs, inset
// from the rows above and below it as a line's glyphs are.
QImage textOn(const QColor& back, const QColor& text) {
  QImage image(120, 40, QImage::Format_RGB32);
  image.fill(back);
  QPainter painter(&image);
  painter.fillRect(QRect(12, 12, 96, 16), text);
  return image;
}

}  // namespace

class ContrastTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void ratioOfKnownPairs_data() {
    QTest::addColumn<QColor>("a");
    QTest::addColumn<QColor>("b");
    QTest::addColumn<double>("ratio");
    QTest::newRow("black on white") << QColor(Qt::black) << QColor(Qt::white) << 21.0;
    QTest::newRow("white on black, either order") << QColor(Qt::white) << QColor(Qt::black) << 21.0;
    QTest::newRow("same colour") << QColor(0x24, 0x4F, 0x78) << QColor(0x24, 0x4F, 0x78) << 1.0;
    // The grey just under AA on white, and the one just over it.
    QTest::newRow("#777 on white") << QColor(0x77, 0x77, 0x77) << QColor(Qt::white) << 4.48;
    QTest::newRow("#767676 on white") << QColor(0x76, 0x76, 0x76) << QColor(Qt::white) << 4.54;
    QTest::newRow("pure red on white") << QColor(Qt::red) << QColor(Qt::white) << 4.0;
    QTest::newRow("pure blue on black") << QColor(Qt::blue) << QColor(Qt::black) << 2.44;
    // Colours of the look: text, secondary text, gold on the night panel.
    QTest::newRow("text on page") << QColor(0x17, 0x28, 0x41) << QColor(0xF6, 0xF8, 0xFC) << 13.95;
    QTest::newRow("secondary text on white")
        << QColor(0x4C, 0x60, 0x79) << QColor(Qt::white) << 6.45;
    QTest::newRow("gold on night") << QColor(0xFF, 0xD5, 0x6F) << QColor(0x11, 0x29, 0x43) << 10.55;
    QTest::newRow("card line on white") << QColor(0xE0, 0xE8, 0xF2) << QColor(Qt::white) << 1.24;
  }
  void ratioOfKnownPairs() {
    QFETCH(QColor, a);
    QFETCH(QColor, b);
    QFETCH(double, ratio);
    QVERIFY2(qAbs(contrastRatio(a, b) - ratio) < 0.01,
             qPrintable(QString::number(contrastRatio(a, b), 'f', 3)));
  }

  void largeTextAndThresholds_data() {
    QTest::addColumn<qreal>("pixelSize");
    QTest::addColumn<int>("weight");
    QTest::addColumn<double>("required");
    QTest::newRow("body 16") << qreal(16) << 400 << 4.5;
    QTest::newRow("bold 16") << qreal(16) << 700 << 4.5;
    QTest::newRow("bold 18 (under 14 pt)") << qreal(18) << 700 << 4.5;
    QTest::newRow("bold 19") << qreal(19) << 700 << 3.0;
    QTest::newRow("medium 19") << qreal(19) << 500 << 4.5;
    QTest::newRow("regular 24") << qreal(24) << 400 << 3.0;
  }
  void largeTextAndThresholds() {
    QFETCH(qreal, pixelSize);
    QFETCH(int, weight);
    QFETCH(double, required);
    QCOMPARE(requiredTextRatio(isLargeText(pixelSize, weight)), required);
  }

  void compositeBlendsByAlphaAndOpacity() {
    QCOMPARE(composite(QColor(0, 0, 0), QColor(255, 255, 255), 0.5), QColor(128, 128, 128));
    QCOMPARE(composite(QColor(0, 0, 0, 0), QColor(10, 20, 30)), QColor(10, 20, 30));
    QCOMPARE(composite(QColor(0, 0, 0, 128), QColor(255, 255, 255), 0.0), QColor(255, 255, 255));
  }

  // A text is measured against the rows above and below its glyphs, with
  // its opacity; a picture behind part of the line counts.
  void textIsMeasuredAgainstWhatIsBehindIt_data() {
    QTest::addColumn<QColor>("back");
    QTest::addColumn<QColor>("text");
    QTest::addColumn<double>("opacity");
    QTest::addColumn<double>("ratio");
    QTest::newRow("dark on white") << QColor(Qt::white) << QColor(0x17, 0x28, 0x41) << 1.0 << 14.83;
    QTest::newRow("gold on gold") << QColor(0xFF, 0xD5, 0x6F) << QColor(0xFF, 0xD5, 0x6F) << 1.0
                                  << 1.0;
    QTest::newRow("black at half opacity on white")
        << QColor(Qt::white) << QColor(Qt::black) << 0.5 << 3.95;
  }
  void textIsMeasuredAgainstWhatIsBehindIt() {
    QFETCH(QColor, back);
    QFETCH(QColor, text);
    QFETCH(double, opacity);
    QFETCH(double, ratio);
    const QImage image = textOn(back, text);
    const double measured = textContrast(image, QRect(10, 10, 100, 20), 1, text, opacity);
    QVERIFY2(qAbs(measured - ratio) < 0.02, qPrintable(QString::number(measured, 'f', 3)));
  }
  // Gold text of two lines on the night blue, with a gold picture behind
  // the end of the first line only: the rows above each line are measured.
  void aPictureBehindPartOfTheTextDecides() {
    const QColor night(0x11, 0x29, 0x43);
    const QColor gold(0xFF, 0xD5, 0x6F);
    QImage image(220, 60, QImage::Format_RGB32);
    image.fill(night);
    {
      QPainter painter(&image);
      painter.fillRect(QRect(12, 13, 196, 14), gold);
      painter.fillRect(QRect(12, 33, 120, 14), gold);
    }
    const QRect lines(10, 10, 200, 40);
    QVERIFY(textContrast(image, lines, 2, gold) > 10);
    // The picture behind the last 20 pixels of the first line: a twentieth
    // of the rows measured.
    QPainter(&image).fillRect(QRect(190, 0, 30, 28), gold);
    QVERIFY(textContrast(image, lines, 2, gold) < 1.5);
    QCOMPARE(textContrast(image, QRect(300, 300, 10, 10), 1, Qt::black), 0.0);
  }

  void outlineOfAControl_data() {
    QTest::addColumn<QColor>("around");
    QTest::addColumn<QColor>("fill");
    QTest::addColumn<QColor>("border");
    QTest::addColumn<qreal>("offset");
    QTest::addColumn<qreal>("radius");
    QTest::addColumn<bool>("passes");
    const QColor white(Qt::white);
    const QColor page(0xF6, 0xF8, 0xFC);
    const QColor slate(0x4C, 0x60, 0x79);
    QTest::newRow("page-filled field on white, no border")
        << white << page << page << 0.5 << qreal(8) << false;
    QTest::newRow("page-filled field, card line")
        << white << page << QColor(0xE0, 0xE8, 0xF2) << 0.5 << qreal(8) << false;
    QTest::newRow("page-filled field, secondary-text border")
        << white << page << slate << 0.5 << qreal(8) << true;
    // The same line between two rows of pixels, each at half strength.
    QTest::newRow("secondary-text border between pixels")
        << white << page << slate << 0.0 << qreal(8) << true;
    QTest::newRow("card line between pixels")
        << white << page << QColor(0xE0, 0xE8, 0xF2) << 0.0 << qreal(8) << false;
    QTest::newRow("primary fill on white, no border")
        << white << QColor(0x24, 0x4F, 0x78) << QColor(0x24, 0x4F, 0x78) << 0.5 << qreal(8) << true;
    QTest::newRow("primary fill on the night card")
        << QColor(0x1B, 0x3A, 0x59) << QColor(0x24, 0x4F, 0x78) << QColor(0x24, 0x4F, 0x78) << 0.5
        << qreal(8) << false;
    // Corners rounded far into the box (a pill, a large radius on a small
    // button) do not decide once they are left out.
    QTest::newRow("pill-shaped primary button on white")
        << white << QColor(0x24, 0x4F, 0x78) << QColor(0x24, 0x4F, 0x78) << 0.5 << qreal(19.5)
        << true;
  }
  void outlineOfAControl() {
    QFETCH(QColor, around);
    QFETCH(QColor, fill);
    QFETCH(QColor, border);
    QFETCH(qreal, offset);
    QFETCH(qreal, radius);
    QFETCH(bool, passes);
    QImage image(100, 80, QImage::Format_RGB32);
    image.fill(around);
    {
      QPainter painter(&image);
      painter.setRenderHint(QPainter::Antialiasing);
      painter.setPen(QPen(border, 1));
      painter.setBrush(fill);
      painter.drawRoundedRect(QRectF(20 + offset, 20 + offset, 59, 39), radius, radius);
    }
    const double measured =
        outlineContrast(image, QRect(20, 20, 60, 40), static_cast<int>(std::ceil(radius)));
    QVERIFY2((measured >= kRequiredOutlineRatio) == passes,
             qPrintable(QString::number(measured, 'f', 3)));
  }

  void devicePixelsScaleTheRectangle() {
    QCOMPARE(devicePixels(QRectF(10, 20, 30, 40), 1), QRect(10, 20, 30, 40));
    QCOMPARE(devicePixels(QRectF(10, 20, 30, 40), 2), QRect(20, 40, 60, 80));
    QCOMPARE(devicePixels(QRectF(0.5, 0.5, 1, 1), 1), QRect(0, 0, 2, 2));
  }
};

QTEST_MAIN(ContrastTest)
#include "tst_contrast.moc"
