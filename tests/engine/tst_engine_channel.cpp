#include "kivo/engine/messenger.h"
#include "kivo/engine/method_channel.h"
#include "support/run_task.h"

#include <QTest>

#include <optional>
#include <stdexcept>
#include <vector>

using kivo::engine::BinaryReply;
using kivo::engine::Messenger;
using kivo::engine::MethodCall;
using kivo::engine::MethodChannel;
using kivo::engine::MethodReply;
using kivo::engine::MethodResult;
using namespace Qt::Literals::StringLiterals;

namespace {

// Collects every result a caller receives.
struct Results {
  std::vector<MethodResult> received;
  kivo::engine::MethodResultCallback callback() {
    return [this](const MethodResult& result) { received.push_back(result); };
  }
};

// Answers like the video-window side of the program: two methods by exact
// name, a failing one, one that never answers, nothing else.
void installHandler(MethodChannel& channel) {
  channel.setMethodCallHandler([](const MethodCall& call, const MethodReply& reply) {
    if (call.method == u"compact")
      reply.success();
    else if (call.method == u"echo")
      reply.success(call.arguments);
    else if (call.method == u"fail")
      reply.error(u"video_window"_s, u"Could not resize the video window."_s);
    else if (call.method == u"silent")
      return;
    else
      reply.notImplemented();
  });
}

}  // namespace

class EngineChannelTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void dispatch_data() {
    QTest::addColumn<QString>("method");
    QTest::addColumn<QCborValue>("arguments");
    QTest::addColumn<MethodResult>("expected");
    QTest::newRow("known method") << u"compact"_s << QCborValue() << MethodResult::success();
    QTest::newRow("arguments reach the handler")
        << u"echo"_s << QCborValue(u"曜禾"_s) << MethodResult::success(u"曜禾"_s);
    QTest::newRow("error reply") << u"fail"_s << QCborValue()
                                 << MethodResult::error(u"video_window"_s,
                                                        u"Could not resize the video window."_s);
    QTest::newRow("unknown method")
        << u"resize"_s << QCborValue() << MethodResult::notImplemented();
    QTest::newRow("name differs in case")
        << u"Compact"_s << QCborValue() << MethodResult::notImplemented();
    QTest::newRow("handler never answers")
        << u"silent"_s << QCborValue() << MethodResult::notImplemented();
  }

  void dispatch() {
    QFETCH(QString, method);
    QFETCH(QCborValue, arguments);
    QFETCH(MethodResult, expected);
    Messenger messenger;
    MethodChannel host(&messenger, u"kivo/video_window"_s);
    installHandler(host);
    MethodChannel app(&messenger, u"kivo/video_window"_s);
    Results results;
    app.invokeMethod(method, arguments, results.callback());
    QVERIFY2(results.received.empty(), "the result must arrive from the event loop");
    QTRY_COMPARE(results.received.size(), 1u);
    QVERIFY(results.received.front() == expected);
    QTest::qWait(20);
    QCOMPARE(results.received.size(), 1u);
  }

  void channelWithoutHandlerIsNotImplemented() {
    Messenger messenger;
    Results results;
    {
      MethodChannel host(&messenger, u"kivo/video_window"_s);
      installHandler(host);
    }  // the handler goes with its channel
    MethodChannel(&messenger, u"kivo/video_window"_s)
        .invokeMethod(u"compact"_s, {}, results.callback());
    QTRY_COMPARE(results.received.size(), 1u);
    QCOMPARE(results.received.front().kind(), MethodResult::Kind::NotImplemented);
  }

  void oldChannelLeavesNewHandlerInPlace() {
    Messenger messenger;
    auto first = std::make_unique<MethodChannel>(&messenger, u"c"_s);
    installHandler(*first);
    MethodChannel second(&messenger, u"c"_s);
    installHandler(second);
    first.reset();
    Results results;
    second.invokeMethod(u"compact"_s, {}, results.callback());
    QTRY_COMPARE(results.received.size(), 1u);
    QVERIFY(results.received.front().isSuccess());
  }

  void secondReplyIsProgrammingError() {
    Messenger messenger;
    MethodChannel channel(&messenger, u"c"_s);
    bool threw = false;
    channel.setMethodCallHandler([&threw](const MethodCall&, const MethodReply& reply) {
      reply.success(1);
      try {
        reply.error(u"late"_s);
      } catch (const std::logic_error&) {
        threw = true;
      }
    });
    Results results;
    channel.invokeMethod(u"m"_s, {}, results.callback());
    QTRY_COMPARE(results.received.size(), 1u);
    QVERIFY(threw);
    QVERIFY(results.received.front() == MethodResult::success(1));
    QTest::qWait(20);
    QCOMPARE(results.received.size(), 1u);
  }

  void replyKeptForLater() {
    Messenger messenger;
    MethodChannel channel(&messenger, u"c"_s);
    std::optional<MethodReply> pending;
    channel.setMethodCallHandler(
        [&pending](const MethodCall&, const MethodReply& reply) { pending.emplace(reply); });
    Results results;
    channel.invokeMethod(u"m"_s, {}, results.callback());
    QTRY_VERIFY(pending.has_value());
    QTest::qWait(20);
    QVERIFY(results.received.empty());
    pending->success(u"later"_s);
    QTRY_COMPARE(results.received.size(), 1u);
    QVERIFY(results.received.front() == MethodResult::success(u"later"_s));
  }

  void malformedBytes_data() {
    QTest::addColumn<bool>("badCall");
    QTest::newRow("call the codec cannot read") << true;
    QTest::newRow("reply the codec cannot read") << false;
  }

  void malformedBytes() {
    QFETCH(bool, badCall);
    Messenger messenger;
    MethodChannel channel(&messenger, u"c"_s);
    if (badCall) {
      installHandler(channel);
      std::optional<QByteArray> reply;
      messenger.send(u"c"_s, QByteArray("\xff", 1),
                     [&reply](const QByteArray& bytes) { reply = bytes; });
      QTRY_VERIFY(reply.has_value());
      const auto result = kivo::engine::StandardMethodCodec::instance().decodeResult(*reply);
      QVERIFY(result.has_value());
      QCOMPARE(result->errorCode(), QString::fromLatin1(kivo::engine::malformedCallCode));
    } else {
      messenger.setMessageHandler(u"c"_s, [](const QByteArray&, const BinaryReply& reply) {
        reply.send(QByteArray("\x82\x00", 2));
      });
      Results results;
      channel.invokeMethod(u"m"_s, {}, results.callback());
      QTRY_COMPARE(results.received.size(), 1u);
      QCOMPARE(results.received.front().errorCode(),
               QString::fromLatin1(kivo::engine::malformedReplyCode));
    }
  }

  void coroutineCall() {
    Messenger messenger;
    MethodChannel host(&messenger, u"kivo/video_window"_s);
    installHandler(host);
    MethodChannel app(&messenger, u"kivo/video_window"_s);
    const MethodResult echoed = kivo::test::runTask(app.call(u"echo"_s, QCborValue(42)));
    QVERIFY(echoed == MethodResult::success(42));
    const MethodResult missing = kivo::test::runTask(app.call(u"restore"_s));
    QCOMPARE(missing.kind(), MethodResult::Kind::NotImplemented);
  }
};

QTEST_GUILESS_MAIN(EngineChannelTest)
#include "tst_engine_channel.moc"
