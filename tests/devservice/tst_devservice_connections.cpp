// The bookkeeping by which kivo_devservice shares a listener's workers among
// its connections, on a time given by the test.

#include "connection_guard.h"

#include <QTest>

using kivo::dev::ConnectionLimits;
using kivo::dev::ConnectionTable;
using Ids = std::vector<ConnectionTable::Id>;
using namespace std::chrono_literals;

namespace {

const ConnectionTable::Clock::time_point t0{};

}  // namespace

class DevServiceConnectionsTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // A waiting connection is cut once its deadline has passed, once; a busy
  // one never; an answer starts a new deadline.
  void aWaitingConnectionIsCutAtItsDeadline() {
    ConnectionTable table(ConnectionLimits{.workers = 8, .perClient = 8, .requestDeadline = 10s});
    QCOMPARE(table.opened(1, "a", t0), Ids{});
    QCOMPARE(table.opened(2, "a", t0 + 1s), Ids{});
    QCOMPARE(table.nextDeadline(), t0 + 10s);
    QCOMPARE(table.overdue(t0 + 9999ms), Ids{});
    table.busy(2);
    QCOMPARE(table.overdue(t0 + 10s), Ids{1});
    QCOMPARE(table.overdue(t0 + 60s), Ids{});  // busy, and 1 is gone already
    QCOMPARE(table.nextDeadline(), ConnectionTable::Clock::time_point::max());
    table.answered(2, t0 + 60s);
    QCOMPARE(table.overdue(t0 + 69s), Ids{});
    QCOMPARE(table.overdue(t0 + 70s), Ids{2});
    QCOMPARE(table.live(), std::size_t(0));
  }

  // Past its share a client loses the connection that has waited longest,
  // and the new one only when all its others are busy; other clients keep
  // theirs.
  void aClientPastItsShareLosesItsLongestWaiting() {
    ConnectionTable table(ConnectionLimits{.workers = 16, .perClient = 3, .requestDeadline = 10s});
    QCOMPARE(table.opened(1, "a", t0), Ids{});
    QCOMPARE(table.opened(2, "a", t0 + 1s), Ids{});
    QCOMPARE(table.opened(10, "b", t0 + 1s), Ids{});
    QCOMPARE(table.opened(3, "a", t0 + 2s), Ids{});
    QCOMPARE(table.opened(4, "a", t0 + 3s), Ids{1});
    table.busy(2);
    QCOMPARE(table.opened(5, "a", t0 + 4s), Ids{3});
    table.busy(4);
    table.busy(5);
    QCOMPARE(table.opened(6, "a", t0 + 5s), Ids{6});
    // A closed connection frees its place.
    table.closed(5);
    QCOMPARE(table.opened(7, "a", t0 + 6s), Ids{});
    QCOMPARE(table.opened(11, "b", t0 + 6s), Ids{});
  }

  // Connections beyond the workers, queued ones included, cost the
  // connection that has waited longest, whoever's it is.
  void connectionsPastTheWorkersCostTheLongestWaiting() {
    ConnectionTable table(ConnectionLimits{.workers = 3, .perClient = 3, .requestDeadline = 10s});
    table.opened(1, "a", t0 + 2s);
    table.opened(2, "b", t0 + 1s);
    table.opened(3, "c", t0 + 3s);
    QCOMPARE(table.queued(), Ids{2});
    table.closed(2);
    table.started();
    table.busy(1);
    table.busy(3);
    QCOMPARE(table.opened(4, "d", t0 + 4s), Ids{});
    table.busy(4);
    // All busy: the queued one waits for a worker, nothing is cut.
    QCOMPARE(table.queued(), Ids{});
    QCOMPARE(table.live(), std::size_t(3));
  }
};

QTEST_GUILESS_MAIN(DevServiceConnectionsTest)
#include "tst_devservice_connections.moc"
