// Screen-time leases of kivo_devservice: lease length, one device at a time,
// the daily limit, quiet hours and the rest reminder. The service clock is
// frozen and moved by the test, so nothing here waits.

#include "support/devservice_process.h"

#include <QDateTime>
#include <QTest>

using kivo::test::DevJson;
using kivo::test::DevReply;
using kivo::test::DevService;

namespace {

// Takes a JSON string only; the heartbeat's times and the sign-in token both pass through here.
QString text(const DevJson& value) { return QString::fromStdString(value.get<std::string>()); }

}  // namespace

// All slots share one service process, started once in initTestCase. Its clock and rules are set
// back before each test and each data row, but leases and used seconds stay with the student. So
// tests keep apart by signing in phones of their own, and a test moves time only through
// advanceClock or setClock.
class DevServiceLeaseTest : public QObject {
  Q_OBJECT

 private:
  // The frozen clock is what allows exact comparisons: on a running one, a lease or a used time
  // could be a second off by the next heartbeat.
  DevService service{{QStringLiteral("--freeze-time")}};
  // Counts up over the whole run and is not reset in init, or a later test would meet the leases
  // and used time of an earlier one.
  int phones = 0;

  // Gives a student no other test has used. The counter is padded to two digits, so the first call
  // returns 13600000001; numbers keep their eleven digits up to the 99th call.
  QString nextPhone() {
    return QStringLiteral("136000000%1").arg(++phones, 2, 10, QLatin1Char('0'));
  }

  // Sends one heartbeat; active = false tells the service that study has ended. The QVERIFY macros
  // return without a value and so can't be used in a helper like this one: a failed call is logged
  // and gives a null value instead.
  DevJson beat(const QString& token, bool active = true) {
    const DevReply reply =
        service.call(QStringLiteral("POST"), QStringLiteral("/screen-time/heartbeat"),
                     {{"active", active}}, token);
    if (!reply.ok()) {
      qWarning("heartbeat failed: %d %s", reply.status, reply.body.c_str());
      return nullptr;
    }
    return reply.data();
  }

  // Seconds from "serverTime" to "leaseUntil", as the app computes the lease.
  static int leaseSeconds(const DevJson& reply) {
    const QDateTime server = QDateTime::fromString(text(reply["serverTime"]), Qt::ISODate);
    const QDateTime until = QDateTime::fromString(text(reply["leaseUntil"]), Qt::ISODate);
    return static_cast<int>(server.secsTo(until));
  }

  // Each call signs in again, so two calls with one phone stand for two devices of the same
  // student.
  QString token(const QString& phone) { return text(service.signIn(phone)["token"]); }

 private Q_SLOTS:
  // If the service does not start, Qt Test skips the remaining tests.
  void initTestCase() { QVERIFY2(service.start(), qPrintable(service.output())); }

  // Runs before each test function and each data row. Tests that then set a single rule count on
  // the other values given here staying in force.
  void init() {
    service.setClock(QString::fromLatin1(kivo::test::kDefaultStartTime));
    service.setRules({{"dailyLimitSeconds", 7200},
                      {"quietHours", "22:00-06:00"},
                      {"leaseSeconds", 90},
                      {"reminderSeconds", 1200}});
  }

  void aHeartbeatGrantsALease() {
    const DevJson reply = beat(token(nextPhone()));
    QCOMPARE(reply["allowed"], true);
    QCOMPARE(reply["serverTime"], kivo::test::kDefaultStartTime);
    QCOMPARE(leaseSeconds(reply), 90);
    QCOMPARE(reply["reminderAfterSeconds"], 1200);
    QVERIFY(!reply.contains("reason"));
  }

  void oneDeviceAtATime() {
    const QString phone = nextPhone();
    const QString first = token(phone);
    const QString second = token(phone);  // the same student on another computer
    QCOMPARE(beat(first)["allowed"], true);
    // The clock has not moved since the first device's heartbeat, so its lease still has its full
    // 90 seconds.
    DevJson refused = beat(second);
    QCOMPARE(refused["allowed"], false);
    QCOMPARE(refused["reason"], "other_device");
    QCOMPARE(leaseSeconds(refused), 0);

    // Ending study frees the lease at once.
    QCOMPARE(beat(first, false)["allowed"], false);
    QCOMPARE(beat(second)["allowed"], true);
    // The lease has changed hands, so the device that held it first is now the one refused.
    QCOMPARE(beat(first)["reason"], "other_device");

    // A lease nobody renews runs out.
    service.advanceClock(91);
    // The second device never ended its study; being one second past its 90 is enough. The first
    // device holds the lease again, which the sign-out below depends on.
    QCOMPARE(beat(first)["allowed"], true);

    // Signing out frees it too.
    QVERIFY(
        service.call(QStringLiteral("POST"), QStringLiteral("/auth/logout"), nullptr, first).ok());
    QCOMPARE(beat(second)["allowed"], true);
  }

  // With a limit of 100 the first lease is a full 90. After 60 seconds 100 - 60 = 40 are left, so
  // the renewal is cut to 40, and when those have passed the used time is exactly 100 and study is
  // refused.
  void theDailyLimitCapsAndEndsStudy() {
    service.setRules({{"dailyLimitSeconds", 100}});
    const QString t = token(nextPhone());
    QCOMPARE(leaseSeconds(beat(t)), 90);
    service.advanceClock(60);
    const DevJson capped = beat(t);
    QCOMPARE(capped["allowed"], true);
    QCOMPARE(leaseSeconds(capped), 40);  // only 40 seconds of today are left
    service.advanceClock(40);
    const DevJson over = beat(t);
    QCOMPARE(over["allowed"], false);
    QCOMPARE(over["reason"], "daily_limit");
    QCOMPARE(over["usedSeconds"], 100);

    // Nine in the morning lies outside the quiet hours from init, so only the daily limit could
    // still refuse.
    service.setClock(QStringLiteral("2025-03-04T09:00:00+08:00"));
    QCOMPARE(beat(t)["allowed"], true);  // a new day
  }

  // Of the 600 silent seconds only the 90 under the lease count as used. That leaves 150 - 90 = 60
  // for the next lease, shorter than the usual 90.
  void timeUnderALeaseCountsEvenWithoutRenewal() {
    service.setRules({{"dailyLimitSeconds", 150}});
    const QString t = token(nextPhone());
    QCOMPARE(beat(t)["allowed"], true);
    service.advanceClock(600);  // the app went silent; the 90-second lease ran out
    const DevJson next = beat(t);
    QCOMPARE(next["usedSeconds"], 90);
    QCOMPARE(leaseSeconds(next), 60);
  }

  // An empty "quiet" stands for no quiet hours, an empty "reason" for a heartbeat that is allowed;
  // "lease" is in seconds.
  void quietHours_data() {
    QTest::addColumn<QString>("now");
    QTest::addColumn<QString>("quiet");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<int>("lease");
    QTest::newRow("evening") << "2025-03-03T22:30:00+08:00"
                             << "22:00-06:00"
                             << "quiet_hours" << 0;
    // The window runs over midnight, so it must also hold on the morning after. This row is its
    // last second and the next row its end, which is already free.
    QTest::newRow("just before six") << "2025-03-04T05:59:59+08:00"
                                     << "22:00-06:00"
                                     << "quiet_hours" << 0;
    QTest::newRow("six o'clock") << "2025-03-04T06:00:00+08:00"
                                 << "22:00-06:00"
                                 << "" << 90;
    // Allowed, but the lease may not reach into the quiet hours: from 21:59:00 to 22:00:00 leaves
    // 60 of the 90 seconds.
    QTest::newRow("a minute before") << "2025-03-03T21:59:00+08:00"
                                     << "22:00-06:00"
                                     << "" << 60;
    // 14:30 UTC is 22:30 at +08:00; the hours are compared in local time, whatever offset the
    // clock was set with.
    QTest::newRow("given in UTC") << "2025-03-03T14:30:00Z"
                                  << "22:00-06:00"
                                  << "quiet_hours" << 0;
    // A window within one day, its start before its end, takes the other case from one that passes
    // midnight.
    QTest::newRow("noon rest") << "2025-03-03T12:30:00+08:00"
                               << "12:00-13:00"
                               << "quiet_hours" << 0;
    QTest::newRow("after noon rest") << "2025-03-03T13:00:00+08:00"
                                     << "12:00-13:00"
                                     << "" << 90;
    QTest::newRow("no quiet hours") << "2025-03-03T23:00:00+08:00"
                                    << ""
                                    << "" << 90;
  }
  void quietHours() {
    QFETCH(QString, now);
    QFETCH(QString, quiet);
    QFETCH(QString, reason);
    QFETCH(int, lease);
    // No quiet hours are sent as a JSON null, not as an empty string.
    service.setRules({{"quietHours", quiet.isEmpty() ? DevJson() : DevJson(quiet.toStdString())}});
    service.setClock(now);
    // A new student for each row: the rows move the clock back and forth, and a lease from another
    // row must not count.
    const DevJson reply = beat(token(nextPhone()));
    QCOMPARE(reply["allowed"], reason.isEmpty());
    // A missing "reason" reads as empty, so the rows that are allowed pass without one.
    QCOMPARE(reply.value("reason", std::string()), reason.toStdString());
    QCOMPARE(leaseSeconds(reply), lease);
  }

  // Steps of 60 seconds stay within the 90-second lease, so study counts as unbroken: 100 - 60
  // leaves 40, and after 120 seconds the answer is 0, not -20.
  void theReminderFallsDueAfterContinuousStudy() {
    service.setRules({{"reminderSeconds", 100}});
    const QString t = token(nextPhone());
    QCOMPARE(beat(t)["reminderAfterSeconds"], 100);
    service.advanceClock(60);
    QCOMPARE(beat(t)["reminderAfterSeconds"], 40);
    service.advanceClock(60);
    QCOMPARE(beat(t)["reminderAfterSeconds"], 0);
    // A new study session starts a new stretch.
    beat(t, false);
    // The clock stands still between the two heartbeats, so it is the end of study that starts the
    // count again, not a pause.
    QCOMPARE(beat(t)["reminderAfterSeconds"], 100);
  }

  // Both tokens are used again after the restart, so sessions must survive as well as the lease.
  void leasesSurviveARestart() {
    const QString phone = nextPhone();
    const QString first = token(phone);
    const QString second = token(phone);
    QCOMPARE(beat(first)["allowed"], true);
    QVERIFY(service.restart());
    // Had the clock moved on during the restart, the lease could have run out and the check below
    // would say nothing about storage.
    QCOMPARE(service.serviceTime(), QString::fromLatin1(kivo::test::kDefaultStartTime));
    QCOMPARE(beat(second)["reason"], "other_device");
  }

  // The token is valid, so the 400 is for the flag: a string is not taken for a boolean. The call
  // bypasses beat(), which sends only a real boolean and drops the status.
  void theHeartbeatNeedsItsFlag() {
    const DevReply reply =
        service.call(QStringLiteral("POST"), QStringLiteral("/screen-time/heartbeat"),
                     {{"active", "yes"}}, token(nextPhone()));
    QCOMPARE(reply.status, 400);
    QVERIFY(!reply.message().isEmpty());
  }
};

// Runs on a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(DevServiceLeaseTest)
#include "tst_devservice_lease.moc"
