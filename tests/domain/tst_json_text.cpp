/*
 * Checks the limits on JSON text in both directions: parsing refuses text that is too deep or too
 * large, and writing refuses text that parsing would not accept again. The table in parse_data
 * feeds one test that runs both parse functions on the same bytes. They differ in one case: for
 * malformed text parseJsonText throws while parseJsonTextIfValid returns nothing, but a broken
 * limit makes both throw.
 */
#include "domain/errors.h"
#include "domain/json_text.h"
#include "support/hostile_json.h"

#include <QTest>

#include <string_view>

using kivo::DecodingException;
using kivo::Json;
using kivo::kJsonDepthLimit;
using kivo::kJsonSizeLimit;
using namespace kivo::test;
using namespace Qt::StringLiterals;

namespace {

// The view does not own the bytes, so the array must outlive the call it is passed to.
std::string_view view(const QByteArray& bytes) {
  return {bytes.constData(), std::size_t(bytes.size())};
}

}  // namespace

class TestJsonText : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void parse_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("outcome");  // value, invalid or limit
    const auto size = qsizetype(kJsonSizeLimit);
    QTest::newRow("objects at the depth limit") << nestedObjects(kJsonDepthLimit) << u"value"_s;
    QTest::newRow("lists at the depth limit") << nestedLists(kJsonDepthLimit) << u"value"_s;
    QTest::newRow("objects one level deeper") << nestedObjects(kJsonDepthLimit + 1) << u"limit"_s;
    QTest::newRow("lists one level deeper") << nestedLists(kJsonDepthLimit + 1) << u"limit"_s;
    QTest::newRow("a million levels") << nestedLists(1000000) << u"limit"_s;
    // The escaped quote must not end the string; otherwise the 400 brackets after it would count
    // as nesting.
    QTest::newRow("brackets inside text do not nest")
        << "{\"a\":\"\\\"" + QByteArray(200, '[') + QByteArray(200, '{') + "\"}" << u"value"_s;
    QTest::newRow("exactly the size limit") << objectOfSize(size) << u"value"_s;
    QTest::newRow("one byte over the size limit") << objectOfSize(size + 1) << u"limit"_s;
    QTest::newRow("not JSON") << QByteArray("<html>") << u"invalid"_s;
    QTest::newRow("invalid UTF-8") << QByteArray("{\"a\":\"\xff\"}") << u"invalid"_s;
    // Whichever problem comes first in the text decides the outcome: here the depth limit is
    // passed before the missing brackets at the end matter. The next two rows show the opposite
    // order.
    QTest::newRow("deep, then broken") << nestedLists(kJsonDepthLimit + 1).chopped(3) << u"limit"_s;
    QTest::newRow("broken, then deep") << "x" + nestedLists(kJsonDepthLimit + 1) << u"invalid"_s;
    QTest::newRow("closed early, then deep")
        << "]" + nestedLists(kJsonDepthLimit + 1) << u"invalid"_s;
    // The second backslash is itself escaped, so the quote after it does close the string. The
    // lists that follow therefore count, and together with the outer object they nest to 65
    // levels, one too many.
    QTest::newRow("a string ending in an escaped backslash")
        << "{\"a\":\"\\\\\",\"b\":" + nestedLists(kJsonDepthLimit) + "}" << u"limit"_s;
  }

  void parse() {
    QFETCH(QByteArray, text);
    QFETCH(QString, outcome);
    if (outcome == u"value") {
      // The dump is compact and is compared byte for byte, so rows with the outcome "value" must
      // be written without extra spaces.
      QCOMPARE(QByteArray::fromStdString(kivo::parseJsonText(view(text), "text").dump()), text);
      QVERIFY(kivo::parseJsonTextIfValid(view(text), "text").has_value());
    } else if (outcome == u"invalid") {
      QVERIFY_THROWS_EXCEPTION(DecodingException, kivo::parseJsonText(view(text), "text"));
      QVERIFY(!kivo::parseJsonTextIfValid(view(text), "text").has_value());
    } else {
      QVERIFY_THROWS_EXCEPTION(DecodingException, kivo::parseJsonText(view(text), "text"));
      QVERIFY_THROWS_EXCEPTION(DecodingException, kivo::parseJsonTextIfValid(view(text), "text"));
    }
  }

  void failureNamesTheTextAndTheLimit() {
    try {
      kivo::parseJsonText(view(nestedObjects(kJsonDepthLimit + 1)), "reply body");
      QFAIL("no failure");
    } catch (const DecodingException& failure) {
      QCOMPARE(QByteArray(failure.what()), QByteArray("reply body nests deeper than 64 levels"));
    }
  }

  void writingRefusesTextItCouldNotReadBack() {
    // The text {"a":""} takes 8 bytes around the value, so limit - 8 characters fill the limit
    // exactly and limit - 7 exceed it by one.
    const Json fits = {{"a", std::string(kJsonSizeLimit - 8, 'x')}};
    QCOMPARE(kivo::jsonTextWithinLimit(fits, "entry").size(), kJsonSizeLimit);
    const Json over = {{"a", std::string(kJsonSizeLimit - 7, 'x')}};
    QVERIFY_THROWS_EXCEPTION(DecodingException, kivo::jsonTextWithinLimit(over, "entry"));
    // A lone 0xff byte is not valid UTF-8, so this value cannot be written as JSON text at all,
    // whatever its size.
    QVERIFY_THROWS_EXCEPTION(DecodingException, kivo::jsonTextWithinLimit(Json("\xff"), "entry"));
  }
};

QTEST_GUILESS_MAIN(TestJsonText)
#include "tst_json_text.moc"
