// The names of study records and cache entries, byte for byte: the files
// already on students' devices hold entries under these names, and a name
// spelt differently is a record never found again.

#include "data/study_records.h"

#include <QTest>

using namespace kivo;
using namespace Qt::StringLiterals;

class TestStudyRecords : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void namesAreTheStoredOnes_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("expires");

    QTest::newRow("answer") << records::answer(u"a-1", u"q-2") << u"answer:a-1:q-2"_s << false;
    QTest::newRow("round") << records::round(u"warmup", u"L1") << u"round:warmup:L1"_s << false;
    QTest::newRow("self") << records::selfCheck(u"k1") << u"self:k1"_s << false;
    QTest::newRow("reading") << records::reading(u"L1") << u"reading:L1"_s << false;
    QTest::newRow("video") << records::video(u"L1") << u"video:L1"_s << false;
    QTest::newRow("video position")
        << records::lessonPosition(u"video", u"L1") << u"video:L1"_s << false;
    QTest::newRow("guidance") << records::videoGuidance() << u"video-guidance"_s << false;
    QTest::newRow("bundle") << records::lessonBundle(u"L1") << u"bundle:L1"_s << true;
    QTest::newRow("catalogue") << records::catalogBundle(u"math") << u"bundle:catalog:math"_s
                               << true;
    QTest::newRow("overview") << records::overviewBundle() << u"bundle:student-overview"_s << true;
    QTest::newRow("media") << records::media(u"L1") << u"media:L1"_s << true;
    // Ids are taken as they come, separators and all.
    QTest::newRow("id with colon") << records::reading(u"a:b") << u"reading:a:b"_s << false;
    QTest::newRow("empty id") << records::media(u"") << u"media:"_s << true;
  }
  void namesAreTheStoredOnes() {
    QFETCH(QString, name);
    QFETCH(QString, stored);
    QFETCH(bool, expires);
    QCOMPARE(name, stored);
    QCOMPARE(records::expires(name), expires);
  }

  // Only the two cached kinds expire: a progress record whose id merely
  // contains "bundle:" or "media:" is kept.
  void expiryLooksAtThePrefixOnly() {
    QVERIFY(!records::expires(records::reading(u"bundle:L1")));
    QVERIFY(!records::expires(records::selfCheck(u"media:L1")));
    QVERIFY(!records::expires(u"bundle"));
  }
};

QTEST_GUILESS_MAIN(TestStudyRecords)
#include "tst_study_records.moc"
