// Where the compact video window goes: the shared rule both hosts place it
// by, over the table of work areas and DPIs.

#include "common/video_window_geometry.h"
#include "video_window_geometry_cases.h"

#include <QTest>

using namespace kivo::shell;

Q_DECLARE_METATYPE(kivo::shell::WorkArea)
Q_DECLARE_METATYPE(kivo::shell::WindowBox)

namespace QTest {
// QCOMPARE finds this specialization in the QTest namespace and prints its text on a mismatch, for
// example "438x400 at 1462, 620". It frees the text with delete[], which is why the result comes
// from qstrdup.
template <>
char* toString(const WindowBox& box) {
  const QByteArray text = QByteArray::number(box.width) + 'x' + QByteArray::number(box.height) +
                          " at " + QByteArray::number(box.x) + ", " + QByteArray::number(box.y);
  return qstrdup(text.constData());
}
}  // namespace QTest

class VideoWindowGeometryTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void compactBox_data() {
    QTest::addColumn<WorkArea>("area");
    QTest::addColumn<int>("dpi");
    QTest::addColumn<WindowBox>("expected");
    for (const auto& testCase : geometry_cases::cases)
      QTest::newRow(testCase.name) << testCase.area << testCase.dpi << testCase.expected;
  }

  // At 96 dpi in a 1920 by 1040 area, a 438 by 400 box with a margin of 20 lands at x = 1920 - 438
  // - 20 = 1462 and y = 1040 - 400 - 20 = 620.
  void compactBox() {
    QFETCH(WorkArea, area);
    QFETCH(int, dpi);
    QFETCH(WindowBox, expected);
    QCOMPARE(compactVideoWindowBox(area, dpi), expected);
  }

  void scaleRoundsHalvesAwayFromZero_data() {
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("dpi");
    QTest::addColumn<int>("expected");
    for (const auto& scale : geometry_cases::scales)
      QTest::addRow("%d at %d dpi", scale.value, scale.dpi)
          << scale.value << scale.dpi << scale.expected;
  }

  // The factor is dpi / 96: -3 at 144 dpi is -4.5 and becomes -5, while 1 at 47 dpi stays below
  // one half and becomes 0.
  void scaleRoundsHalvesAwayFromZero() {
    QFETCH(int, value);
    QFETCH(int, dpi);
    QFETCH(int, expected);
    QCOMPARE(scaleToDpi(value, dpi), expected);
  }
};

QTEST_APPLESS_MAIN(VideoWindowGeometryTest)
#include "tst_video_window_geometry.moc"
