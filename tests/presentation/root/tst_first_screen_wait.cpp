// The wait for the first real screen: the window must open exactly once,
// on the first screen that is not the spinner page or when the limit runs
// out, and never from a wait that is gone.

#include "presentation/root/first_screen_wait.h"
#include "support/manual_clock.h"

#include <QTest>

#include <chrono>
#include <optional>

using namespace std::chrono_literals;
using kivo::FirstScreenWait;
using kivo::test::ManualClock;

// Screens the root view shows, each at a time after the start: true for a
// real screen, false for the spinner page.
using Shown = QList<std::pair<int, bool>>;
Q_DECLARE_METATYPE(Shown)

class TestFirstScreenWait : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void opensOnce_data() {
    QTest::addColumn<Shown>("shown");
    QTest::addColumn<int>("openedAt");  // ms after the start
    QTest::newRow("first screen at once") << Shown{{0, true}} << 0;
    QTest::newRow("spinner, then the sign-in screen") << Shown{{0, false}, {40, true}} << 40;
    QTest::newRow("sign-in screen on the last moment") << Shown{{0, false}, {299, true}} << 299;
    QTest::newRow("restore too slow") << Shown{{0, false}, {450, true}} << 300;
    QTest::newRow("nothing but the spinner") << Shown{{0, false}} << 300;
    QTest::newRow("failure notice, then sign-in")
        << Shown{{0, false}, {20, true}, {60, true}} << 20;
    QTest::newRow("spinner again after a screen") << Shown{{10, true}, {20, false}} << 10;
  }

  void opensOnce() {
    QFETCH(Shown, shown);
    QFETCH(int, openedAt);
    ManualClock clock;
    const auto start = clock.now();
    int opened = 0;
    std::optional<std::chrono::milliseconds> at;
    FirstScreenWait wait(clock, FirstScreenWait::kLimit, [&] {
      ++opened;
      at = std::chrono::duration_cast<std::chrono::milliseconds>(clock.now() - start);
    });
    for (const auto& [time, settled] : shown) {
      clock.advance(std::chrono::milliseconds(time) -
                    std::chrono::duration_cast<std::chrono::milliseconds>(clock.now() - start));
      wait.follow(settled);
    }
    clock.advance(1s);
    QCOMPARE(opened, 1);
    QVERIFY(at.has_value());
    QCOMPARE(at->count(), openedAt);
    QVERIFY(wait.released());
    // The limit's timer is gone once the window may open.
    QCOMPARE(clock.pendingCount(), 0);
  }

  void goneBeforeTheLimit() {
    ManualClock clock;
    int opened = 0;
    {
      FirstScreenWait wait(clock, FirstScreenWait::kLimit, [&] { ++opened; });
      clock.advance(100ms);
    }
    clock.advance(1s);
    QCOMPARE(opened, 0);
  }
};

QTEST_GUILESS_MAIN(TestFirstScreenWait)
#include "tst_first_screen_wait.moc"
