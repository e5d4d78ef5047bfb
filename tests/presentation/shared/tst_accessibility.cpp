// What a screen reader and a keyboard get from the shared look: the reading
// of a window through Qt's accessibility interfaces flags a control or image
// without a name (and only those), the shared pieces carry their names and
// roles, the focus ring shows for keyboard focus only, and the keys operate
// buttons and the title bar.

#include "presentation/shared/kivo_ui.h"
#include "support/accessibility_walk.h"
#include "support/ui_test_support.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace kivo;
using namespace kivo::test;
using namespace Qt::StringLiterals;

namespace {

// `body` (QML, with Kivo.School and the controls imported) in a shown window.
struct Fixture {
  // Wraps the body in a 640 by 480 Item and shows it. A body that fails to load prints its errors
  // and leaves `root` null and the window unshown, so the tests check `root` before they touch the
  // window.
  explicit Fixture(const QString& body) {
    // Has to come before setData, which compiles the text and resolves its imports against this
    // engine.
    setUpKivoUi(engine);
    QQmlComponent component(&engine);
    const QString qml =
        u"import QtQuick\nimport QtQuick.Controls\nimport Kivo.School\n"
        "Item {\n  width: 640\n  height: 480\n"_s +
        body + u"\n}\n"_s;
    // No file is read: the URL just names the in-memory text, for instance in the errors printed
    // below.
    component.setData(qml.toUtf8(), QUrl(u"fixture.qml"_s));
    // create() returns null on a failed load, and the cast gives null for a root that is not an
    // Item. Both end in the same early return.
    root.reset(qobject_cast<QQuickItem*>(component.create()));
    if (root == nullptr) {
      qWarning() << component.errors();
      return;
    }
    window.resize(640, 480);
    // Sets the visual parent only. The item still belongs to `root`, not to the window.
    root->setParentItem(window.contentItem());
    window.show();
  }

  // Searches below the root by objectName, at any depth. Null means either a failed load or an
  // unknown name.
  QQuickItem* item(const QString& name) const {
    return root ? root->findChild<QQuickItem*>(name) : nullptr;
  }

  // The order of these members matters: they are destroyed in reverse, so the item goes before the
  // window that shows it and the engine that made it.
  QQmlEngine engine;
  QQuickWindow window;
  std::unique_ptr<QQuickItem> root;
};

// The focus ring a control draws, found by its type.
QQuickItem* focusRingOf(QQuickItem* control) {
  // Looks at direct visual children and not deeper. A type defined in QML gets a generated suffix
  // on its class name, so the name is matched by its start; an exact comparison would miss it.
  for (QQuickItem* child : control->childItems()) {
    if (QByteArray(child->metaObject()->className()).startsWith("FocusRing")) {
      return child;
    }
  }
  return nullptr;
}

}  // namespace

// Each row builds its own Fixture, so focus, clicks and items do not carry over from one row to
// the next.
class TstAccessibility : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void initTestCase() {
    // The graphics API must be chosen before the first window sets up its scene graph, hence here
    // and not in Fixture. The software renderer needs no GPU.
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    activateAccessibility();
  }

  // `problem` is the start of the expected message, not all of it.
  void unnamedControlsAreFlagged_data() {
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("problem");  // empty: the reading is clean

    // Qt 6.4 does not name a button after its text: the theme's button does.
    QTest::newRow("bare button with a text") << "Button { text: \"开始\" }"
                                             << "Button without a name";
    QTest::newRow("theme button") << "KivoButton { text: \"开始\" }"
                                  << "";
    QTest::newRow("button without a text") << "Button { }"
                                           << "Button without a name";
    QTest::newRow("icon-only tool button")
        << "ToolButton { width: 48; height: 48; contentItem: KivoIcon { } }"
        << "Button without a name";
    QTest::newRow("tool button named for readers")
        << "ToolButton { Accessible.name: \"返回\"; contentItem: KivoIcon { } }"
        << "";
    QTest::newRow("bare text field") << "TextField { }"
                                     << "EditableText without a name";
    QTest::newRow("theme text field") << "KivoTextField { width: 300; label: \"手机号\" }"
                                      << "";
    QTest::newRow("clickable rectangle without a name")
        << "Rectangle { width: 40; height: 40; Accessible.role: Accessible.Button }"
        << "Button without a name";
    QTest::newRow("item keys can focus")
        << "Rectangle { width: 40; height: 40; Accessible.role: Accessible.ListItem;"
           " Accessible.focusable: true; activeFocusOnTab: true }"
        << "ListItem without a name";
    QTest::newRow("drop-down without a name") << "KivoComboBox { model: [\"一年级\", \"二年级\"] }"
                                              << "ComboBox without a name";
    // Material's drop-down shows its choice in a text field of its own,
    // which a reader meets as a second, unnamed control.
    QTest::newRow("bare drop-down with a name")
        << "ComboBox { Accessible.name: \"年级\"; model: [\"一年级\"] }"
        << "EditableText without a name";
    QTest::newRow("theme drop-down with a name")
        << "KivoComboBox { Accessible.name: \"年级\"; model: [\"一年级\"] }"
        << "";
    QTest::newRow("slider without a name") << "Slider { }"
                                           << "Slider without a name";
    QTest::newRow("hidden unnamed button") << "Button { visible: false }"
                                           << "";
    // The button's own `visible` is left alone here; it is hidden through its parent, unlike in
    // the row above.
    QTest::newRow("button inside a hidden page") << "Item { visible: false; Button { } }"
                                                 << "";
    QTest::newRow("scroll bar of a list")
        << "Flickable { width: 100; height: 100; contentHeight: 400;"
           " ScrollBar.vertical: ScrollBar { } }"
        << "";
    // A Graphic is reported in other words than a control: "text alternative" instead of "name".
    QTest::newRow("image without a text alternative")
        << "KivoMark { width: 40; height: 40; Accessible.role: Accessible.Graphic }"
        << "Graphic without a text alternative";
    QTest::newRow("brand") << "KivoBrand { }"
                           << "";
    QTest::newRow("night panel") << "NightPanel { width: 400; title: \"标题\" }"
                                 << "";
  }

  void unnamedControlsAreFlagged() {
    QFETCH(QString, body);
    QFETCH(QString, problem);
    Fixture fixture(body);
    QVERIFY(fixture.root != nullptr);
    const AccessibilityReading reading = readAccessibility(fixture.window);
    if (problem.isEmpty()) {
      QVERIFY2(reading.problems.isEmpty(), qPrintable(reading.problems.join(u'\n')));
    } else {
      // One fault must give exactly one problem, so a control reported twice fails too. QCOMPARE
      // leaves the function on a mismatch, so first() is not reached with an empty list.
      QCOMPARE(reading.problems.size(), 1);
      QVERIFY2(reading.problems.first().startsWith(problem), qPrintable(reading.problems.first()));
    }
  }

  // The names a reader gets from the shared pieces, with their roles.
  void sharedPiecesReadWithTheirRoles_data() {
    // Each expected line is a role followed by the name, in reading order.
    QTest::addColumn<QString>("body");
    QTest::addColumn<QStringList>("lines");

    QTest::newRow("brand: the mark and the name")
        << "KivoBrand { }"
        << QStringList{u"Graphic 曜禾学堂标志：发光的小萤火虫"_s, u"StaticText 曜禾学堂"_s};
    // The doubled backslash hands QML an escaped \n, so the title really holds a line break, which
    // the expected line lacks.
    QTest::newRow("night panel: illustration, title without its line break, subtitle")
        << "NightPanel { width: 400; title: \"每一微光，\\n都算数。\"; subtitle: "
           "\"跟着课本每天学一点。\" }"
        << QStringList{u"Graphic 插画：夜空里一只发光的小萤火虫"_s,
                       u"StaticText 每一微光，都算数。"_s, u"StaticText 跟着课本每天学一点。"_s};
    QTest::newRow("section heading")
        << "StudyHeading { width: 300; title: \"今日任务\"; trailing: \"1/3\" }"
        << QStringList{u"Heading 今日任务"_s, u"StaticText 1/3"_s};
    QTest::newRow("failure notice is an alert, its retry a button")
        << "Notice { width: 300; offline: true; message: \"网络连接不可用\";"
           " retryAction: function() {} }"
        << QStringList{u"AlertMessage 网络连接不可用"_s, u"Button 重试"_s};
    QTest::newRow("empty-state notice is text")
        << "Notice { width: 300; message: \"知识卡正在准备中。\" }"
        << QStringList{u"StaticText 知识卡正在准备中。"_s};
    // The value is read as a percentage after the label: fraction 0.4 becomes 40%.
    QTest::newRow("progress with its percentage")
        << "StudyProgress { width: 200; fraction: 0.4; label: \"答题进度\" }"
        << QStringList{u"ProgressBar 答题进度 — 40%"_s};
    QTest::newRow("field error is an alert")
        << "KivoTextField { width: 300; label: \"昵称\"; errorText: \"请填写昵称\" }"
        << QStringList{u"EditableText 昵称"_s, u"AlertMessage 请填写昵称"_s};
  }

  void sharedPiecesReadWithTheirRoles() {
    QFETCH(QString, body);
    QFETCH(QStringList, lines);
    Fixture fixture(body);
    QVERIFY(fixture.root != nullptr);
    QStringList read = readAccessibility(fixture.window).lines();
    // Trimming drops any indentation, so the comparison covers text and order but not how deep an
    // item is nested.
    for (QString& line : read) {
      line = line.trimmed();
    }
    // The expected lists name the content alone, so the window's own entry is removed. This
    // follows the trimming because an indented line would not start with "Window".
    read.removeIf([](const QString& line) { return line.startsWith(u"Window"_s); });
    QCOMPARE(read, lines);
  }

  // Keyboard focus shows the ring, a click does not; Enter and Space press
  // a button.
  void focusRingFollowsTheKeyboard() {
    Fixture fixture(
        u"Row { KivoButton { objectName: \"first\"; text: \"一\" }"
        " KivoButton { objectName: \"second\"; text: \"二\" } }"_s);
    QVERIFY(fixture.root != nullptr);
    QVERIFY(QTest::qWaitForWindowExposed(&fixture.window));
    fixture.window.requestActivate();
    QQuickItem* first = fixture.item(u"first"_s);
    QQuickItem* second = fixture.item(u"second"_s);
    QVERIFY(first != nullptr && second != nullptr);
    QQuickItem* firstRing = focusRingOf(first);
    QQuickItem* secondRing = focusRingOf(second);
    QVERIFY(firstRing != nullptr && secondRing != nullptr);

    // Clicks 10 pixels inside the button's top left corner, converted from item to scene
    // coordinates.
    QTest::mouseClick(&fixture.window, Qt::LeftButton, {},
                      first->mapToScene(QPointF(10, 10)).toPoint());
    // Activating the window is asynchronous and active focus depends on it, so the check is
    // retried instead of made once.
    QTRY_VERIFY(first->hasActiveFocus());
    QVERIFY(!firstRing->isVisible());

    QTest::keyClick(&fixture.window, Qt::Key_Tab);
    QTRY_VERIFY(second->hasActiveFocus());
    QVERIFY(secondRing->isVisible());
    QVERIFY(!firstRing->isVisible());

    // Created after the mouse click and the Tab, so it counts just the key presses below: Return,
    // keypad Enter and Space make 3.
    QSignalSpy clicked(second, SIGNAL(clicked()));
    QTest::keyClick(&fixture.window, Qt::Key_Return);
    QTest::keyClick(&fixture.window, Qt::Key_Enter, Qt::KeypadModifier);
    QTest::keyClick(&fixture.window, Qt::Key_Space);
    QCOMPARE(clicked.size(), 3);

    // Shift+Tab arrives as Key_Backtab. It returns to the button that had focus without a ring
    // after the click, which shows that the way focus came decides, not the button.
    QTest::keyClick(&fixture.window, Qt::Key_Backtab, Qt::ShiftModifier);
    QTRY_VERIFY(first->hasActiveFocus());
    QVERIFY(firstRing->isVisible());
  }

  // Esc does what the back button does, only on a title bar that shows one.
  void escapeGoesBack_data() {
    QTest::addColumn<bool>("backVisible");
    QTest::addColumn<bool>("shown");
    QTest::addColumn<int>("backs");
    QTest::newRow("page with a back button") << true << true << 1;
    QTest::newRow("top level without one") << false << true << 0;
    // The bar has its back button here, but its page is hidden, so Esc must not reach it.
    QTest::newRow("page under another page") << true << false << 0;
  }

  void escapeGoesBack() {
    QFETCH(bool, backVisible);
    QFETCH(bool, shown);
    QFETCH(int, backs);
    // %1 is the page's visibility and %2 the bar's back button, the reverse of the column order.
    Fixture fixture(
        u"Item { objectName: \"page\"; anchors.fill: parent; visible: %1;"
        " KivoTitleBar { objectName: \"bar\"; width: 640; title: \"课时详情\";"
        " backVisible: %2 } }"_s.arg(shown ? u"true"_s : u"false"_s,
                                     backVisible ? u"true"_s : u"false"_s));
    QVERIFY(fixture.root != nullptr);
    QVERIFY(QTest::qWaitForWindowExposed(&fixture.window));
    fixture.window.requestActivate();
    // In the rows that expect 0, a key lost on an inactive window would pass for the wrong reason,
    // so the window must be active before Esc is sent.
    QVERIFY(QTest::qWaitForWindowActive(&fixture.window));
    QQuickItem* bar = fixture.item(u"bar"_s);
    QVERIFY(bar != nullptr);
    QSignalSpy back(bar, SIGNAL(backClicked()));
    QTest::keyClick(&fixture.window, Qt::Key_Escape);
    QCOMPARE(back.size(), backs);
  }
};

// The windows need a GUI application, which this main creates.
QTEST_MAIN(TstAccessibility)
#include "tst_accessibility.moc"
