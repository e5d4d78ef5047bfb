/*
 * Checks the lenient readers, which fetch one member of a JSON value and return an empty optional,
 * not an error, when it is absent or of the wrong type. Each table row pairs a JSON text with the
 * expected optional, and the test function parses the text and compares.
 */
#include "domain/lenient_json.h"

#include <QTest>

#include <optional>

using namespace Qt::Literals::StringLiterals;
using kivo::Json;

// Qt Test keeps table cells as meta types, so both optional types are declared before addColumn
// and QFETCH use them.
Q_DECLARE_METATYPE(std::optional<int>)
Q_DECLARE_METATYPE(std::optional<QString>)

class TestLenientJson : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void wholeNumber_data() {
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<std::optional<int>>("number");
    QTest::newRow("integer") << QByteArray(R"({"n": 7})") << std::optional(7);
    QTest::newRow("negative") << QByteArray(R"({"n": -3})") << std::optional(-3);
    // A float counts as whole when nothing follows the point: 3.0 gives 3, while 2.5 gives nothing
    // rather than a rounded number.
    QTest::newRow("float without fraction") << QByteArray(R"({"n": 3.0})") << std::optional(3);
    QTest::newRow("float with fraction") << QByteArray(R"({"n": 2.5})") << std::optional<int>();
    // 4294967296 is 2 to the power of 32; cut down to a 32-bit int it would silently become 0.
    QTest::newRow("beyond int") << QByteArray(R"({"n": 4294967296})") << std::optional<int>();
    // The largest unsigned 64-bit number, which would turn into -1 if it were simply converted to
    // a signed type.
    QTest::newRow("huge unsigned")
        << QByteArray(R"({"n": 18446744073709551615})") << std::optional<int>();
    QTest::newRow("huge float") << QByteArray(R"({"n": 1e300})") << std::optional<int>();
    QTest::newRow("text") << QByteArray(R"({"n": "3"})") << std::optional<int>();
    QTest::newRow("null") << QByteArray(R"({"n": null})") << std::optional<int>();
    QTest::newRow("absent") << QByteArray(R"({})") << std::optional<int>();
    QTest::newRow("not an object") << QByteArray(R"([1])") << std::optional<int>();
  }
  void wholeNumber() {
    QFETCH(QByteArray, json);
    QFETCH(std::optional<int>, number);
    QCOMPARE(kivo::lenient::wholeNumber(Json::parse(json.toStdString()), "n"), number);
  }

  void text_data() {
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<std::optional<QString>>("text");
    QTest::newRow("text") << QByteArray(R"({"t": "春天"})") << std::optional(u"春天"_s);
    // An empty text is still a text: the result holds a value, unlike the absent member below.
    QTest::newRow("empty text") << QByteArray(R"({"t": ""})") << std::optional(QString());
    QTest::newRow("number") << QByteArray(R"({"t": 1})") << std::optional<QString>();
    QTest::newRow("absent") << QByteArray(R"({"u": "x"})") << std::optional<QString>();
    // The document is a bare string that happens to equal the key, and must not be mistaken for a
    // member of that name.
    QTest::newRow("not an object") << QByteArray(R"("t")") << std::optional<QString>();
  }
  void text() {
    QFETCH(QByteArray, json);
    QFETCH(std::optional<QString>, text);
    QCOMPARE(kivo::lenient::text(Json::parse(json.toStdString()), "t"), text);
  }
};

QTEST_APPLESS_MAIN(TestLenientJson)
#include "tst_lenient_json.moc"
