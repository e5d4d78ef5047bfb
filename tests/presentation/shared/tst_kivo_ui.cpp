/*
 * Checks the UI helpers that turn a failure into text a student can read, draw the brand mark and
 * choose the theme font. The error cases share failureOf(), which builds a real exception_ptr for
 * a named kind; the same pointers feed errorText() directly and showSchoolError() through a live
 * window. The drawing case renders offscreen and scans the pixels. Data rows pair a kind with its
 * expected text, so a new kind needs both a branch in failureOf() and a row.
 */
#include "presentation/shared/kivo_ui.h"

#include "domain/errors.h"
#include "support/ui_test_support.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QQuickWindow>
#include <QTest>

#include <stdexcept>

using namespace kivo;
using namespace kivo::test;

namespace {

// Expected for failures that are not a SchoolException; a school failure shows its own message
// instead.
const QString kGeneric = QStringLiteral("暂时无法完成，请稍后重试。");

// Throws and catches in place, because current_exception() only yields a pointer while a handler
// is active. The returned pointer keeps the exception alive after the handler ends.
std::exception_ptr failureOf(const QString& kind) {
  try {
    if (kind == u"school") {
      throw SchoolException(QStringLiteral("服务暂时不可用，请稍后重试。"), 500);
    }
    if (kind == u"offline") {
      throw SchoolException(QStringLiteral("网络连接不可用，请检查网络后重试。"));
    }
    if (kind == u"decoding") {
      throw DecodingException("not Base64");
    }
    if (kind == u"format") {
      throw FormatError("missing key");
    }
    if (kind == u"runtime") {
      throw std::runtime_error("disk full");
    }
    // Reached by a kind no branch matches, such as the "int" row. A misspelt kind in a row also
    // lands here and is then expected to give the generic text.
    throw 42;
  } catch (...) {
    return std::current_exception();
  }
}

}  // namespace

class TstKivoUi : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // The graphics API has to be chosen before the first window is created, so it is set once ahead
  // of the tests.
  void initTestCase() { QQuickWindow::setGraphicsApi(QSGRendererInterface::Software); }

  void errorText_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("text");
    QTest::newRow("school failure") << "school"
                                    << "服务暂时不可用，请稍后重试。";
    QTest::newRow("without status") << "offline"
                                    << "网络连接不可用，请检查网络后重试。";
    QTest::newRow("decoding") << "decoding" << kGeneric;
    QTest::newRow("programming error") << "format" << kGeneric;
    QTest::newRow("other runtime error") << "runtime" << kGeneric;
    QTest::newRow("not an exception") << "int" << kGeneric;
  }

  void errorText() {
    QFETCH(QString, kind);
    QFETCH(QString, text);
    const std::exception_ptr failure = failureOf(kind);
    QCOMPARE(kivo::errorText(failure), text);
    // Runs the same failure through the std::exception overload. Catching by reference keeps the
    // dynamic type, so a SchoolException can still be told apart. The thrown int has no such
    // overload and falls into the empty handler.
    try {
      std::rethrow_exception(failure);
    } catch (const std::exception& e) {
      QCOMPARE(kivo::errorText(e), text);
    } catch (...) {
    }
  }

  // The 100×100 mark sits in the middle of a 200×100 box: nothing is drawn
  // in the 50 columns on either side, and the glow is symmetric.
  void markIsCentredInAWideBox() {
    auto view = makeView(QSize(200, 100));
    view->setColor(Qt::black);
    QQmlComponent component(view->engine());
    component.setData("import QtQuick\nimport Kivo.School\nKivoMark { width: 200; height: 100 }",
                      QUrl());
    auto* mark = qobject_cast<QQuickItem*>(component.create());
    QVERIFY2(mark != nullptr, qPrintable(component.errorString()));
    mark->setParentItem(view->contentItem());
    view->show();
    QVERIFY(QTest::qWaitForWindowExposed(view.get()));
    const QImage image = view->grabWindow().convertToFormat(QImage::Format_RGB32);
    QCOMPARE(image.size(), QSize(200, 100));

    // Start values lie outside the image, so the first non-black pixel replaces both.
    int left = image.width();
    int right = -1;
    for (int x = 0; x < image.width(); ++x) {
      for (int y = 0; y < image.height(); ++y) {
        if (image.pixel(x, y) != qRgb(0, 0, 0)) {
          left = std::min(left, x);
          right = std::max(right, x);
        }
      }
    }
    QVERIFY2(left >= 50 && right < 150, qPrintable(QStringLiteral("%1..%2").arg(left).arg(right)));
    // Columns 50 and 149 are the outermost ones allowed, and 50 + 149 = 199; two columns of
    // rounding are tolerated.
    QVERIFY(std::abs((left + right) - 199) <= 2);
    // Also catches a blank image: left = 200 and right = -1 would pass the two checks above, but
    // their difference is -201.
    QVERIFY(right - left > 60);  // the glow spans most of the square
    QCOMPARE(QColor(image.pixel(100, 50)).alpha(), 255);
    QVERIFY(image.pixel(100, 50) != qRgb(0, 0, 0));
    delete mark;
  }

  void schoolErrorShowsInASnackBar_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("text");
    QTest::newRow("school failure") << "school"
                                    << "服务暂时不可用，请稍后重试。";
    QTest::newRow("other failure") << "runtime" << kGeneric;
  }

  void schoolErrorShowsInASnackBar() {
    QFETCH(QString, kind);
    QFETCH(QString, text);
    auto view = makeView(QSize(480, 320));
    view->setSource(moduleUrl("PageWidth.qml"));
    QVERIFY(view->rootObject() != nullptr);
    view->show();
    QVERIFY(QTest::qWaitForWindowExposed(view.get()));
    auto* screenState = new QObject(view->rootObject());  // owned by the page
    // The state is a plain QObject whose parent is the page, so the bar appears without the caller
    // naming a window.
    showSchoolError(screenState, failureOf(kind));
    auto* bar = view->contentItem()->findChild<QQuickItem*>(QStringLiteral("snackBar"));
    QVERIFY(bar != nullptr);
    auto* label = bar->findChild<QObject*>(QStringLiteral("snackBarText"));
    QCOMPARE(label->property("text").toString(), text);
    QTRY_VERIFY(bar->isVisible());
    // A second failure reuses the same bar.
    showSchoolError(screenState, failureOf(QStringLiteral("offline")));
    QCOMPARE(view->contentItem()->findChildren<QQuickItem*>(QStringLiteral("snackBar")).size(), 1);
    QCOMPARE(label->property("text").toString(),
             QStringLiteral("网络连接不可用，请检查网络后重试。"));
  }

  void themeFontFallsBackToNotoCjk() {
    auto view = makeView(QSize(10, 10));  // installs the fallbacks
    const QFont font(KivoTheme::fontFamily());
    if (!QFontDatabase::hasFamily(QStringLiteral("Noto Sans CJK SC"))) {
      QSKIP("Noto CJK fonts are not installed");
    }
    // QFontInfo reports the family actually matched, while QFont would only repeat the requested
    // name.
    QCOMPARE(QFontInfo(font).family(), QStringLiteral("Noto Sans CJK SC"));
    QFont noto(QStringLiteral("Noto Sans SC"));
    QCOMPARE(QFontInfo(noto).family(), QStringLiteral("Noto Sans CJK SC"));
    QVERIFY(QFontMetrics(font).inFont(QChar(0x66DC)));  // 曜
  }
};

QTEST_MAIN(TstKivoUi)
#include "tst_kivo_ui.moc"
