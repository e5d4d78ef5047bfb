/*
 * Checks how UTF-8 bytes become a QString in kivo::reading::textOf: valid text must come through
 * unchanged, and broken bytes must turn into replacement characters instead of failing. A table
 * covers the kinds of sequences, and a second test covers long texts read after a short one.
 */
#include "domain/json_reading.h"

#include <QTest>

#include <string>

using namespace Qt::Literals::StringLiterals;

class TestJsonReading : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void textOf_data() {
    QTest::addColumn<QByteArray>("utf8");
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << QByteArray() << QString();
    QTest::newRow("ascii") << QByteArray("a b\t12") << u"a b\t12"_s;
    QTest::newRow("two-byte") << QByteArray("caf\xC3\xA9") << u"café"_s;
    QTest::newRow("three-byte") << QByteArray("\xE6\x98\xA5\xE5\xA4\xA9") << u"春天"_s;
    // One character beyond the 16-bit range becomes two QChar units, a surrogate pair.
    QTest::newRow("four-byte") << QByteArray("x\xF0\x9F\x98\x80y") << u"x\U0001F600y"_s;
    QTest::newRow("leading byte-order mark kept") << QByteArray("\xEF\xBB\xBFx") << u"\uFEFFx"_s;
    // The literal is split because a hex escape would take the following b as another digit.
    QTest::newRow("stray continuation byte") << QByteArray(
                                                    "a\x80"
                                                    "b")
                                             << u"a\uFFFDb"_s;
    QTest::newRow("malformed, leading mark kept")
        << QByteArray("\xEF\xBB\xBF\x80") << u"\uFEFF\uFFFD"_s;
    // Three bytes give three replacement characters: each bad byte counts by itself, not the
    // sequence as a whole.
    QTest::newRow("surrogate code encoded")
        << QByteArray("\xED\xA0\x80") << u"\uFFFD\uFFFD\uFFFD"_s;
    QTest::newRow("overlong three-byte") << QByteArray("\xE0\x80\xAF") << u"\uFFFD\uFFFD\uFFFD"_s;
    QTest::newRow("beyond U+10FFFF") << QByteArray("\xF4\x90\x80\x80") << u"\uFFFD"_s.repeated(4);
    QTest::newRow("truncated at the end") << QByteArray("ab\xE6\x98") << u"ab\uFFFD\uFFFD"_s;
  }
  void textOf() {
    QFETCH(QByteArray, utf8);
    QFETCH(QString, text);
    const QString read = kivo::reading::textOf(std::string_view(utf8.constData(), utf8.size()));
    QCOMPARE(read, text);
  }

  void longTextsAfterShortOnes() {
    const QString shortText = u"春"_s;
    QCOMPARE(kivo::reading::textOf("\xE6\x98\xA5"), shortText);
    // Gives texts of 2000 and 100000 characters after one of a single character.
    for (const qsizetype repeat : {qsizetype(1000), qsizetype(50000)}) {
      const QString expected = u"春a"_s.repeated(repeat);
      const QByteArray utf8 = expected.toUtf8();
      QCOMPARE(kivo::reading::textOf(std::string_view(utf8.constData(), utf8.size())), expected);
    }
  }
};

QTEST_GUILESS_MAIN(TestJsonReading)
#include "tst_json_reading.moc"
