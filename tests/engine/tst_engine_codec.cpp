/*
 * Checks that the standard codec turns method calls and results into CBOR bytes and back without
 * loss, and that it refuses anything else. The round trips encode and decode a value and compare
 * the two. The malformed cases build bytes by hand or with Qt's own CBOR writer, past the codec's
 * encoder, and expect decoding to give no value rather than a guess. A call is an array of name
 * and arguments, a result is an array led by a number, and empty bytes stand for "not
 * implemented".
 */
#include "kivo/engine/method_codec.h"

#include <QCborArray>
#include <QCborMap>
#include <QTest>

using kivo::engine::MethodCall;
using kivo::engine::MethodResult;
using kivo::engine::StandardMethodCodec;
using namespace Qt::Literals::StringLiterals;

namespace {

QByteArray cbor(const QCborValue& value) { return value.toCbor(); }

}  // namespace

class EngineCodecTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void callRoundTrip_data() {
    QTest::addColumn<QString>("method");
    QTest::addColumn<QCborValue>("arguments");
    QTest::newRow("no arguments") << u"compact"_s << QCborValue(QCborValue::Null);
    QTest::newRow("chinese text") << u"speak"_s << QCborValue(u"你好，曜禾"_s);
    QTest::newRow("integer stays integer") << u"seek"_s << QCborValue(12);
    // A whole-numbered double is the risky case, since 1.0 could be shortened to the integer 1 on
    // the way.
    QTest::newRow("double stays double") << u"speed"_s << QCborValue(1.0);
    QTest::newRow("nested") << u"open"_s
                            << QCborValue(QCborMap{{u"url"_s, u"file:///a b.mp4"_s},
                                                   {u"at"_s, QCborArray{1, 2.5, true, nullptr}}});
    QTest::newRow("bytes") << u"blob"_s << QCborValue(QByteArray("\x00\xff", 2));
    // The codec sets no rule on names: an empty one is still text and must survive. Turning it
    // down is left to the handler.
    QTest::newRow("empty name") << QString() << QCborValue(false);
  }

  void callRoundTrip() {
    QFETCH(QString, method);
    QFETCH(QCborValue, arguments);
    const auto& codec = StandardMethodCodec::instance();
    const auto decoded = codec.decodeMethodCall(codec.encodeMethodCall({method, arguments}));
    QVERIFY(decoded.has_value());
    QCOMPARE(decoded->method, method);
    QCOMPARE(decoded->arguments, arguments);
    // The type is compared on its own, so that a 1.0 coming back as the integer 1 cannot pass as
    // equal.
    QCOMPARE(decoded->arguments.type(), arguments.type());
  }

  void resultRoundTrip_data() {
    QTest::addColumn<MethodResult>("result");
    QTest::newRow("success without value") << MethodResult::success();
    QTest::newRow("success with value")
        << MethodResult::success(QCborMap{{u"compact"_s, true}, {u"n"_s, 3}});
    QTest::newRow("error with all parts") << MethodResult::error(
        u"video_window"_s, u"Could not resize the video window."_s, QCborArray{1, u"x"_s});
    QTest::newRow("error without message") << MethodResult::error(u"code"_s);
    // Together with the row above, this keeps a missing message apart from one that is there but
    // empty.
    QTest::newRow("error with empty message") << MethodResult::error(u"code"_s, u""_s);
    QTest::newRow("not implemented") << MethodResult::notImplemented();
  }

  void resultRoundTrip() {
    QFETCH(MethodResult, result);
    const auto& codec = StandardMethodCodec::instance();
    const auto decoded = codec.decodeResult(codec.encodeResult(result));
    QVERIFY(decoded.has_value());
    QVERIFY(*decoded == result);
    // QString treats null and empty as equal, so the difference between the two rows for messages
    // needs this separate check.
    QCOMPARE(decoded->errorMessage().isNull(), result.errorMessage().isNull());
  }

  void notImplementedIsTheEmptyReply() {
    const auto& codec = StandardMethodCodec::instance();
    QVERIFY(codec.encodeResult(MethodResult::notImplemented()).isEmpty());
    // Empty bytes decode to a real result, not to a failure. A messenger reply without content
    // therefore reads as not implemented.
    QCOMPARE(codec.decodeResult({})->kind(), MethodResult::Kind::NotImplemented);
  }

  void malformedCall_data() {
    QTest::addColumn<QByteArray>("bytes");
    // A proper call to spoil. Its last byte is the null argument, so cutting one byte leaves an
    // array that promises two items and holds one.
    const QByteArray valid = cbor(QCborArray{u"compact"_s, nullptr});
    // For a call, empty bytes are an error, unlike for a result, where they have a meaning.
    QTest::newRow("nothing") << QByteArray();
    QTest::newRow("not cbor") << QByteArray("\xff\xff", 2);
    QTest::newRow("truncated") << valid.left(valid.size() - 1);
    // The call in front is complete and readable, so this row fails only if the decoder checks
    // that nothing follows it.
    QTest::newRow("trailing bytes") << valid + QByteArray(1, '\0');
    QTest::newRow("not an array") << cbor(u"compact"_s);
    QTest::newRow("name only") << cbor(QCborArray{u"compact"_s});
    QTest::newRow("three parts") << cbor(QCborArray{u"compact"_s, 1, 2});
    QTest::newRow("name not text") << cbor(QCborArray{7, nullptr});
  }

  void malformedCall() {
    QFETCH(QByteArray, bytes);
    QVERIFY(!StandardMethodCodec::instance().decodeMethodCall(bytes).has_value());
  }

  void malformedResult_data() {
    QTest::addColumn<QByteArray>("bytes");
    // A success has two parts, 0 and the value. An error has four: 1, the code, the message and
    // the details. The rows below break one of these rules at a time.
    const QByteArray valid = cbor(QCborArray{0, 1});
    QTest::newRow("not cbor") << QByteArray("\x9f", 1);
    QTest::newRow("truncated") << valid.left(valid.size() - 1);
    QTest::newRow("trailing bytes") << valid + valid;
    QTest::newRow("not an array") << cbor(QCborMap{{0, 1}});
    QTest::newRow("unknown tag") << cbor(QCborArray{2, nullptr});
    // The tag must be an integer; the text "0" is not converted.
    QTest::newRow("tag as text") << cbor(QCborArray{u"0"_s, nullptr});
    QTest::newRow("success with extra part") << cbor(QCborArray{0, 1, 2});
    QTest::newRow("error missing details") << cbor(QCborArray{1, u"c"_s, u"m"_s});
    QTest::newRow("error code not text") << cbor(QCborArray{1, 5, u"m"_s, nullptr});
    QTest::newRow("error message not text") << cbor(QCborArray{1, u"c"_s, 5, nullptr});
  }

  void malformedResult() {
    QFETCH(QByteArray, bytes);
    QVERIFY(!StandardMethodCodec::instance().decodeResult(bytes).has_value());
  }
};

// Encoding and decoding need no event loop, so the tests run without an application object.
QTEST_APPLESS_MAIN(EngineCodecTest)
#include "tst_engine_codec.moc"
