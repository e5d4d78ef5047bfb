/*
 * Checks how calls travel over a MethodChannel and its Messenger: a call is sent under a channel
 * name, reaches the handler set for that name, and its result comes back through the event loop.
 * The tests cover ordinary dispatch, the lifetime of handlers, handlers and callbacks that throw,
 * late and repeated answers, bytes the codec cannot read, and the coroutine form of a call. Each
 * test makes its own Messenger, so names such as "c" never meet between tests. Results arrive
 * later, which is why the tests wait for them with the QTRY macros.
 */
#include "kivo/engine/messenger.h"
#include "kivo/engine/method_channel.h"
#include "support/run_task.h"

#include <QRegularExpression>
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
  // The callback keeps a pointer to this object, so a Results must stay alive and in place until
  // its calls have been answered.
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

// Keep each Messenger declared before the channels that use it, so that the channels are destroyed
// first and can still give up their handlers.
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
    // Names are compared letter by letter, so "Compact" does not reach the branch for "compact".
    QTest::newRow("name differs in case")
        << u"Compact"_s << QCborValue() << MethodResult::notImplemented();
    // The handler returns without answering and without keeping a copy of the reply. The caller
    // must still hear something, and gets the same result as for an unknown method.
    QTest::newRow("handler never answers")
        << u"silent"_s << QCborValue() << MethodResult::notImplemented();
  }

  // Two channels share one name on one messenger: host carries the handler and app only calls, as
  // two sides of a program would.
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
    // A result delivered inside invokeMethod() would run the caller's callback before the call had
    // returned, so the list must still be empty here.
    QVERIFY2(results.received.empty(), "the result must arrive from the event loop");
    QTRY_COMPARE(results.received.size(), 1u);
    QVERIFY(results.received.front() == expected);
    // Waiting another 20 ms gives a second, unwanted result the chance to arrive before the count
    // is checked again.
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
    // The calling channel is a temporary and is gone at the end of this statement, so the test
    // also shows that a pending result does not depend on the channel that asked for it.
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
    // By now the name belongs to the second channel. If the first one cleared the name blindly as
    // it was destroyed, the call below would end as not implemented.
    first.reset();
    Results results;
    second.invokeMethod(u"compact"_s, {}, results.callback());
    QTRY_COMPARE(results.received.size(), 1u);
    QVERIFY(results.received.front().isSuccess());
  }

  // What a handler does wrong, what the caller receives and the one line
  // the log gets; the process goes on and the channel keeps answering.
  void misbehavingHandler_data() {
    QTest::addColumn<QString>("method");
    QTest::addColumn<MethodResult>("expected");
    QTest::addColumn<QString>("logged");
    QTest::newRow("throws before answering")
        << u"throw"_s
        << MethodResult::error(QString::fromLatin1(kivo::engine::handlerFailedCode),
                               u"the window is gone"_s)
        << u"The method throw failed: the window is gone"_s;
    QTest::newRow("throws something that is not an exception")
        << u"throwInt"_s
        << MethodResult::error(QString::fromLatin1(kivo::engine::handlerFailedCode),
                               u"an exception of unknown type"_s)
        << u"The method throwInt failed: an exception of unknown type"_s;
    // The first answer stands: the caller gets success(1), and the later exception shows up only
    // in the log.
    QTest::newRow("answers, then throws") << u"answerThenThrow"_s << MethodResult::success(1)
                                          << u"The method answerThenThrow failed: too late"_s;
    QTest::newRow("answers twice")
        << u"answerTwice"_s << MethodResult::success(1)
        << u"A message was answered twice; the later answer is ignored."_s;
  }

  void misbehavingHandler() {
    QFETCH(QString, method);
    QFETCH(MethodResult, expected);
    QFETCH(QString, logged);
    Messenger messenger;
    MethodChannel channel(&messenger, u"c"_s);
    channel.setMethodCallHandler([](const MethodCall& call, const MethodReply& reply) {
      if (call.method == u"throw") throw std::runtime_error("the window is gone");
      if (call.method == u"throwInt") throw 7;
      if (call.method == u"answerThenThrow") {
        reply.success(1);
        throw std::runtime_error("too late");
      }
      if (call.method == u"answerTwice") {
        reply.success(1);
        reply.error(u"late"_s);
        return;
      }
      reply.success(u"fine"_s);
    });
    // The expected line has to be announced before the call. Qt Test fails the row if the line
    // never comes, and the next statement turns every other warning into a failure, so exactly
    // this one is allowed.
    QTest::ignoreMessage(QtWarningMsg, logged.toUtf8().constData());
    QTest::failOnWarning(QRegularExpression(u".*"_s));
    Results results;
    channel.invokeMethod(method, {}, results.callback());
    QTRY_COMPARE(results.received.size(), 1u);
    QVERIFY(results.received.front() == expected);
    // "other" matches none of the special names and falls through to the "fine" answer. A total of
    // two results proves both that the channel still works and that the first call was answered
    // only once.
    channel.invokeMethod(u"other"_s, {}, results.callback());
    QTRY_COMPARE(results.received.size(), 2u);
    QVERIFY(results.received.back() == MethodResult::success(u"fine"_s));
  }

  void throwingBinaryHandlerAnswersEmpty() {
    Messenger messenger;
    // This handler works on raw bytes below the codec, so there is no error result to send. The
    // sender gets an empty reply, which the method codec reads as not implemented.
    messenger.setMessageHandler(
        u"c"_s, [](const QByteArray&, const BinaryReply&) { throw std::runtime_error("broken"); });
    QTest::ignoreMessage(QtWarningMsg, "The handler of c failed: broken");
    // The optional tells a reply that has not come from one that came empty.
    std::optional<QByteArray> reply;
    messenger.send(u"c"_s, "m", [&reply](const QByteArray& bytes) { reply = bytes; });
    QTRY_VERIFY(reply.has_value());
    QVERIFY(reply->isEmpty());
  }

  void throwingResultCallbackIsLogged() {
    Messenger messenger;
    MethodChannel channel(&messenger, u"c"_s);
    installHandler(channel);
    // Here it is the caller's own callback that throws. The failure is logged, and the second call
    // shows that later replies are still delivered.
    QTest::ignoreMessage(QtWarningMsg, "A reply callback failed: the screen is gone");
    channel.invokeMethod(u"compact"_s, {}, [](const MethodResult&) {
      throw std::runtime_error("the screen is gone");
    });
    Results results;
    channel.invokeMethod(u"compact"_s, {}, results.callback());
    QTRY_COMPARE(results.received.size(), 1u);
  }

  void replyKeptForLater() {
    Messenger messenger;
    MethodChannel channel(&messenger, u"c"_s);
    std::optional<MethodReply> pending;
    // Copying the reply out of the handler keeps the call open after the handler returns. This is
    // the difference from "silent", where no copy remains and the call ends as not implemented.
    channel.setMethodCallHandler(
        [&pending](const MethodCall&, const MethodReply& reply) { pending.emplace(reply); });
    Results results;
    channel.invokeMethod(u"m"_s, {}, results.callback());
    QTRY_VERIFY(pending.has_value());
    QTest::qWait(20);
    // Still nothing after 20 ms: an open call is not closed by a timeout of that length, and the
    // result comes only once the kept reply is used.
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
      // The bytes go through the messenger directly, because a channel would encode a proper call.
      // In CBOR a lone 0xff is a stop code with nothing to stop, so decoding fails and the caller
      // gets an error result instead of silence.
      messenger.send(u"c"_s, QByteArray("\xff", 1),
                     [&reply](const QByteArray& bytes) { reply = bytes; });
      QTRY_VERIFY(reply.has_value());
      const auto result = kivo::engine::StandardMethodCodec::instance().decodeResult(*reply);
      QVERIFY(result.has_value());
      QCOMPARE(result->errorCode(), QString::fromLatin1(kivo::engine::malformedCallCode));
    } else {
      // The raw handler stands in for a faulty other side. Its reply announces an array of two
      // items but holds only the first, the integer 0, so the channel has to turn it into an error
      // for the caller.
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
    // call() hands the result back as the value of a task, so no callback is needed. An unknown
    // method is an ordinary result here as well, and not an exception.
    const MethodResult echoed = kivo::test::runTask(app.call(u"echo"_s, QCborValue(42)));
    QVERIFY(echoed == MethodResult::success(42));
    const MethodResult missing = kivo::test::runTask(app.call(u"restore"_s));
    QCOMPARE(missing.kind(), MethodResult::Kind::NotImplemented);
  }
};

// The tests need an event loop to deliver replies but no window, so a core application is enough.
QTEST_GUILESS_MAIN(EngineChannelTest)
#include "tst_engine_channel.moc"
