// The service's readers of times given by a caller of the admin API or on
// the command line, written without regular expressions.

#include "clock.h"

#include <QTest>

#include <optional>
#include <string>

using kivo::dev::Seconds;

// Checks two parsers of time text, parseIsoTime and parseClockTime, against tables of good and bad
// input. A _data slot fills the table and the slot of the same name runs once per row. Both
// parsers return an optional, which the slots flatten to -1 when it is empty, so a row with
// unreadable text expects -1.
class DevServiceClockTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void isoTime_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<qint64>("seconds");  // -1: not a time
    QTest::newRow("China time by default") << QByteArray("2025-03-03T09:00:00") << 1740963600LL;
    QTest::newRow("explicit +08:00") << QByteArray("2025-03-03T09:00:00+08:00") << 1740963600LL;
    // The fraction is cut, not rounded: rounding .999 up would give 1740963601.
    QTest::newRow("Z, space, fraction") << QByteArray("2025-03-03 01:00:00.999Z") << 1740963600LL;
    // An offset behind UTC is added: 20:00 on 2 March plus five hours is 01:00 UTC on 3 March, the
    // same moment as the rows above.
    QTest::newRow("zone without colon") << QByteArray("2025-03-02T20:00:00-0500") << 1740963600LL;
    QTest::newRow("month 13") << QByteArray("2025-13-03T09:00:00") << -1LL;
    QTest::newRow("empty fraction") << QByteArray("2025-03-03T09:00:00.Z") << -1LL;
    QTest::newRow("trailing text") << QByteArray("2025-03-03T09:00:00+08:00x") << -1LL;
    QTest::newRow("short year") << QByteArray("25-03-03T09:00:00") << -1LL;
    QTest::newRow("half a million fraction digits")
        << "2025-03-03T01:00:00." + QByteArray(500000, '7') + "Z" << 1740963600LL;
    QTest::newRow("half a million digits, then junk")
        << "2025-03-03T01:00:00." + QByteArray(500000, '7') + "?" << -1LL;
  }

  void isoTime() {
    QFETCH(QByteArray, text);
    QFETCH(qint64, seconds);
    const std::optional<Seconds> parsed = kivo::dev::parseIsoTime(text.toStdString());
    QCOMPARE(parsed.value_or(-1), seconds);
  }

  void clockTime_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("minute");  // -1: not a time
    // The result counts minutes from midnight: 7 * 60 + 5 = 425, and for the next row 21 * 60 + 30
    // = 1290.
    QTest::newRow("h:mm") << QByteArray("7:05") << 425;
    QTest::newRow("hh:mm") << QByteArray("21:30") << 1290;
    QTest::newRow("hour 24") << QByteArray("24:00") << -1;
    QTest::newRow("one minute digit") << QByteArray("7:5") << -1;
    QTest::newRow("three hour digits") << QByteArray("007:05") << -1;
    QTest::newRow("sign") << QByteArray("+7:05") << -1;
  }

  void clockTime() {
    QFETCH(QByteArray, text);
    QFETCH(int, minute);
    QCOMPARE(kivo::dev::parseClockTime(text.toStdString()).value_or(-1), minute);
  }
};

QTEST_GUILESS_MAIN(DevServiceClockTest)
#include "tst_devservice_clock.moc"
