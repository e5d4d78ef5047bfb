// The scratchpad: strokes from drags (also those that leave the area), what
// the painter draws and clips, clearing, and a new identity starting empty.

#include "presentation/shared/scratchpad.h"
#include "support/ui_test_support.h"

#include <QImage>
#include <QPainter>
#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QTest>

using namespace kivo;
using namespace kivo::test;
using namespace Qt::StringLiterals;

namespace {

// The pad's picture at 200 × 165.
QImage picture(ScratchpadState& pad) {
  // The item is painted straight into an image, with no window or scene, so it needs its size and
  // pad set by hand before paint() is called.
  Ink ink;
  ink.setSize(QSizeF(200, 165));
  ink.setPad(&pad);
  QImage image(200, 165, QImage::Format_ARGB32_Premultiplied);
  // A new QImage holds undefined pixels. Filling it first means alpha 0 can stand for "nothing was
  // painted here" in the checks below.
  image.fill(Qt::transparent);
  QPainter painter(&image);
  ink.paint(&painter);
  return image;
}

// Pixels close to the stroke colour.
int inked(const QImage& image) {
  // A pixel counts when each channel differs from the stroke colour by less than 40, which lets in
  // slightly blended pixels at the edge of a line. The alpha limit of 200 keeps out faint ones.
  // The tests mostly ask whether the count is above zero, not for an exact number.
  const QColor stroke = QColor::fromRgba(Ink::kStroke);
  int count = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QColor pixel = image.pixelColor(x, y);
      if (std::abs(pixel.red() - stroke.red()) < 40 &&
          std::abs(pixel.green() - stroke.green()) < 40 &&
          std::abs(pixel.blue() - stroke.blue()) < 40 && pixel.alpha() > 200) {
        ++count;
      }
    }
  }
  return count;
}

}  // namespace

// The first tests work on ScratchpadState and Ink directly; the last one loads the QML component
// into a window and drives it with mouse events.
class TestScratchpad : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void painting_data() {
    QTest::addColumn<QList<QPointF>>("points");
    QTest::addColumn<bool>("drawn");
    // One point is a stroke without length: it is counted as a stroke but leaves no ink.
    QTest::newRow("a tap") << QList<QPointF>{{50, 50}} << false;
    QTest::newRow("a line") << QList<QPointF>{{50, 50}, {150, 50}} << true;
  }
  void painting() {
    QFETCH(QList<QPointF>, points);
    QFETCH(bool, drawn);
    ScratchpadState pad;
    pad.begin(points.first());
    // begin() has already taken the first point, so the loop starts at 1 and does not run at all
    // for the tap.
    for (qsizetype index = 1; index < points.size(); ++index) {
      pad.extend(points[index]);
    }
    QCOMPARE(pad.strokeCount(), 1);
    const QImage image = picture(pad);
    // Compares two booleans, so the same line demands ink for the line and its absence for the
    // tap.
    QCOMPARE(inked(image) > 0, drawn);
    // The background fills the rounded area, and nothing outside it.
    QCOMPARE(image.pixelColor(10, 120), QColor::fromRgba(Ink::kBackground));
    // The corner pixel lies outside the rounding, so it keeps the transparent fill.
    QCOMPARE(image.pixelColor(0, 0).alpha(), 0);
  }

  void strokesAreClippedToTheRoundedArea() {
    ScratchpadState pad;
    // Through the top-left corner, which the rounding cuts off.
    pad.begin(QPointF(-20, -20));
    // The stroke follows the diagonal x = y, so (1, 1) and (30, 30) both lie on it. The first must
    // stay transparent because of the clip, the second must carry the full stroke colour.
    pad.extend(QPointF(60, 60));
    const QImage image = picture(pad);
    QVERIFY(inked(image) > 0);
    QCOMPARE(image.pixelColor(1, 1).alpha(), 0);
    QCOMPARE(image.pixelColor(30, 30).rgb(), QColor::fromRgba(Ink::kStroke).rgb());
  }

  void clearingAnEmptyPadChangesNothing() {
    ScratchpadState pad;
    // The spy is attached before the first clear(), so its count covers the whole test.
    QSignalSpy changes(&pad, &ScratchpadState::strokesChanged);
    pad.clear();
    QCOMPARE(changes.count(), 0);
    // A movement without a stroke begun adds nothing either.
    pad.extend(QPointF(3, 4));
    QCOMPARE(pad.strokeCount(), 0);
    pad.begin(QPointF(1, 1));
    pad.clear();
    QCOMPARE(pad.strokeCount(), 0);
    // The two signals belong to begin() and the clear() after it. That leaves none for the clear()
    // of the empty pad or for the extend() without a stroke.
    QCOMPARE(changes.count(), 2);
  }

  void theInkKeepsItsOwnCopy() {
    ScratchpadState pad;
    Ink ink;
    // The ink is attached before any stroke exists, so painted() has to follow the pad's later
    // changes; no paint() call happens in this test.
    ink.setPad(&pad);
    pad.begin(QPointF(1, 1));
    pad.extend(QPointF(2, 2));
    QCOMPARE(ink.painted().size(), 1);
    // Qt lists share their data until one side changes. The next extend() must therefore not write
    // through to this list: it stays at two points while the ink's own stroke grows to three.
    const QList<QPolygonF> copy = ink.painted();
    pad.extend(QPointF(3, 3));
    QCOMPARE(copy.first().size(), 2);
    QCOMPARE(ink.painted().first().size(), 3);
  }

  void dragsOnThePage() {
    auto view = makeView({600, 700});
    setUpKivoUi(*view->engine());
    view->show();
    // Identity is bound to the question property, so setting question later changes the identity
    // through the binding, as a page would.
    QQuickItem* pad =
        createItem(*view->engine(), view->contentItem(),
                   "import Kivo.School.Practice\n"
                   "Scratchpad { property string question: \"q1\"; identity: question }");
    QVERIFY(pad != nullptr);
    pad->setWidth(600);
    auto* state = pad->property("pad").value<ScratchpadState*>();
    QVERIFY(state != nullptr);
    QQuickItem* ink = itemNamed(pad, u"ink"_s);
    QQuickItem* header = itemNamed(pad, u"scratchpadHeader"_s);
    // Starts collapsed; the header opens it.
    QVERIFY(!ink->isVisible());
    // Grabbing the window renders a frame, which brings the layout up to date before item
    // positions are turned into window coordinates. The later grabs serve the same purpose.
    view->grabWindow();
    QTest::mouseClick(view.get(), Qt::LeftButton, {},
                      header->mapToScene(QPointF(20, 20)).toPoint());
    QVERIFY(state->expanded());
    view->grabWindow();
    QVERIFY(ink->isVisible());
    QCOMPARE(ink->height(), 165.0);

    // A drag that starts inside and leaves the area keeps every point.
    const QPoint start = ink->mapToScene(QPointF(40, 40)).toPoint();
    // The area is 165 high. The drag starts at (40, 40) inside it and its last move goes 300
    // further down, to y = 340, well below the lower edge.
    QTest::mousePress(view.get(), Qt::LeftButton, {}, start);
    QTest::mouseMove(view.get(), start + QPoint(30, 60));
    QTest::mouseMove(view.get(), start + QPoint(60, 300));
    QTest::mouseRelease(view.get(), Qt::LeftButton, {}, start + QPoint(60, 300));
    QCOMPARE(state->strokeCount(), 1);
    const QPolygonF stroke = state->strokes().first();
    QCOMPARE(stroke.first(), QPointF(40, 40));
    // The press and the two moves give three points. The lower bound leaves room for the release
    // to add one more.
    QVERIFY(stroke.size() >= 3);
    // In the ink's own coordinates the end is (40 + 60, 40 + 300). It is neither cut off nor moved
    // to the edge.
    QCOMPARE(stroke.last(), QPointF(100, 340));

    // Collapsing and expanding keeps the strokes; another question clears them.
    state->setExpanded(false);
    state->setExpanded(true);
    QCOMPARE(state->strokeCount(), 1);
    // A new identity does more than empty the pad: it also collapses it, so the test has to expand
    // it again before it can draw.
    pad->setProperty("question", u"q2"_s);
    QCOMPARE(state->identity(), u"q2"_s);
    QCOMPARE(state->strokeCount(), 0);
    QVERIFY(!state->expanded());
    state->setExpanded(true);
    view->grabWindow();

    // "清空草稿" from the page.
    QTest::mousePress(view.get(), Qt::LeftButton, {}, start);
    QTest::mouseRelease(view.get(), Qt::LeftButton, {}, start);
    QCOMPARE(state->strokeCount(), 1);
    QQuickItem* clear = itemNamed(pad, u"clearScratchpad"_s);
    view->grabWindow();
    QTest::mouseClick(
        view.get(), Qt::LeftButton, {},
        clear->mapToScene(QPointF(clear->width() / 2, clear->height() / 2)).toPoint());
    QCOMPARE(state->strokeCount(), 0);
  }
};

QTEST_MAIN(TestScratchpad)
#include "tst_scratchpad.moc"
