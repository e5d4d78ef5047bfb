// Sign-in, sessions, token checks and error envelopes of kivo_devservice,
// over real HTTPS on loopback.

#include "support/devservice_process.h"

#include <QTest>

using kivo::test::DevJson;
using kivo::test::DevReply;
using kivo::test::DevService;

namespace {

// Follows sign-in from end to end against one service process: a solved captcha buys a one-time
// code for a phone number, the code and its challenge id buy a session token, and the token opens
// the other calls. The process starts with a frozen clock, so waiting times and expiry are reached
// by advancing it. No test moves the clock back, so the advances add up for the tests that follow.
// The tests use different phone numbers to keep their accounts and sending limits apart. Refusals
// are compared by status and mostly by code or exact message as well.
QString text(const DevJson& value) { return QString::fromStdString(value.get<std::string>()); }

// The code here is the answer to the captcha picture, not the sign-in code that the request leads
// to.
DevJson captchaBody(const QString& phone, const QString& id, const QString& code) {
  return {{"purpose", "login"},
          {"phone", phone.toStdString()},
          {"captcha", {{"id", id.toStdString()}, {"code", code.toStdString()}}}};
}

QString newCaptcha(const DevService& service) {
  const DevReply reply = service.call(QStringLiteral("POST"), QStringLiteral("/auth/otp/captcha"),
                                      {{"purpose", "login"}});
  if (!reply.ok()) {
    return {};
  }
  return text(reply.data()["id"]);
}

}  // namespace

class DevServiceAuthTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void initTestCase() { QVERIFY2(service.start(), qPrintable(service.output())); }

  void signInFromCaptchaToLogout() {
    const DevReply captcha = service.call(
        QStringLiteral("POST"), QStringLiteral("/auth/otp/captcha"), {{"purpose", "login"}});
    QVERIFY(captcha.ok());
    QCOMPARE(captcha.data()["length"], 4);
    const QByteArray png = QByteArray::fromBase64(
        QByteArray::fromStdString(captcha.data()["image"].get<std::string>()),
        QByteArray::AbortOnBase64DecodingErrors);
    QVERIFY(png.startsWith("\x89PNG\r\n\x1a\n"));
    const QString id = text(captcha.data()["id"]);
    const QString answer = service.captchaCode(id);
    QCOMPARE(answer.size(), 4);

    // A wrong answer uses the captcha up: the right answer then no longer works.
    const QString wrong =
        answer == QStringLiteral("0000") ? QStringLiteral("1111") : QStringLiteral("0000");
    DevReply otp = service.call(QStringLiteral("POST"), QStringLiteral("/auth/otp/request"),
                                captchaBody(QStringLiteral("13800000001"), id, wrong));
    QCOMPARE(otp.status, 400);
    QCOMPARE(otp.message(), QStringLiteral("图形校验码不正确，请重新输入。"));
    otp = service.call(QStringLiteral("POST"), QStringLiteral("/auth/otp/request"),
                       captchaBody(QStringLiteral("13800000001"), id, answer));
    QCOMPARE(otp.status, 400);
    QCOMPARE(otp.code(), QStringLiteral("captcha_expired"));

    const QString id2 = newCaptcha(service);
    otp = service.call(QStringLiteral("POST"), QStringLiteral("/auth/otp/request"),
                       captchaBody(QStringLiteral("13800000001"), id2, service.captchaCode(id2)));
    QVERIFY2(otp.ok(), otp.body.c_str());
    QCOMPARE(otp.data()["expiresIn"], 300);
    const std::string code = otp.data()["developmentCode"].get<std::string>();
    QCOMPARE(code.size(), std::size_t(6));
    QCOMPARE(service.developmentCode(QStringLiteral("13800000001")), QString::fromStdString(code));

    const DevReply verify =
        service.call(QStringLiteral("POST"), QStringLiteral("/auth/student/verify"),
                     {{"challengeId", otp.data()["challengeId"]}, {"code", code}});
    QVERIFY2(verify.ok(), verify.body.c_str());
    const DevJson session = verify.data();
    const QString token = text(session["token"]);
    QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]{64}$")).match(token).hasMatch());
    QCOMPARE(session["role"], "student");
    QVERIFY(!session.contains("child"));  // a new account has no profile yet

    DevReply restored =
        service.call(QStringLiteral("GET"), QStringLiteral("/auth/session"), nullptr, token);
    QVERIFY(restored.ok());
    QCOMPARE(restored.data()["subjectId"], session["subjectId"]);

    const DevReply profile =
        service.call(QStringLiteral("PATCH"), QStringLiteral("/student/profile"),
                     {{"nickname", "  小明 "}, {"grade", 2}, {"term", 1}}, token);
    QVERIFY2(profile.ok(), profile.body.c_str());
    const DevJson child = {
        {"id", session["subjectId"]}, {"nickname", "小明"}, {"grade", 2}, {"term", 1}};
    QCOMPARE(profile.data(), child);
    restored = service.call(QStringLiteral("GET"), QStringLiteral("/auth/session"), nullptr, token);
    QCOMPARE(restored.data()["child"], child);

    // The challenge is spent: the same code cannot sign in twice.
    const DevReply again =
        service.call(QStringLiteral("POST"), QStringLiteral("/auth/student/verify"),
                     {{"challengeId", otp.data()["challengeId"]}, {"code", code}});
    QCOMPARE(again.status, 400);

    QVERIFY(
        service.call(QStringLiteral("POST"), QStringLiteral("/auth/logout"), nullptr, token).ok());
    const DevReply after =
        service.call(QStringLiteral("GET"), QStringLiteral("/auth/session"), nullptr, token);
    QCOMPARE(after.status, 401);
    QCOMPARE(after.message(), QStringLiteral("登录已过期，请重新登录。"));
  }

  void signingInAgainKeepsTheAccount() {
    const DevJson first = service.signInWithCode(QStringLiteral("13800000002"));
    // One number has to wait 60 seconds between codes, and with a frozen clock that time passes
    // only by this call.
    service.advanceClock(61);
    const DevJson second = service.signInWithCode(QStringLiteral("13800000002"));
    QCOMPARE(second["subjectId"], first["subjectId"]);
    // Each sign-in opens a new session on the same account.
    QVERIFY(second["token"] != first["token"]);
  }

  // Each row breaks one rule. The last two have the right length of 11, so a check of the length
  // alone would let them through.
  void invalidPhoneNumbers_data() {
    QTest::addColumn<QString>("phone");
    QTest::newRow("with +86") << QStringLiteral("+8613800000003");
    QTest::newRow("ten digits") << QStringLiteral("1380000000");
    QTest::newRow("twelve digits") << QStringLiteral("138000000031");
    QTest::newRow("not starting with 1") << QStringLiteral("23800000003");
    QTest::newRow("letters") << QStringLiteral("1380000000a");
  }
  void invalidPhoneNumbers() {
    QFETCH(QString, phone);
    // The captcha is fresh and answered correctly, so the phone number is the one thing left to
    // refuse.
    const QString id = newCaptcha(service);
    const DevReply reply = service.call(QStringLiteral("POST"), QStringLiteral("/auth/otp/request"),
                                        captchaBody(phone, id, service.captchaCode(id)));
    QCOMPARE(reply.status, 400);
    QCOMPARE(reply.message(), QStringLiteral("请输入有效的中国大陆手机号。"));
  }

  void oneNumberAskingTooOftenIsRefused() {
    const QString phone = QStringLiteral("13800000004");
    // Takes a new captcha for each call. With a used one the second request would fail for that
    // reason and not reach the limit on sending.
    auto request = [&] {
      const QString id = newCaptcha(service);
      return service.call(QStringLiteral("POST"), QStringLiteral("/auth/otp/request"),
                          captchaBody(phone, id, service.captchaCode(id)));
    };
    QVERIFY(request().ok());
    // No time passes between the two calls, as the clock is frozen.
    const DevReply tooSoon = request();
    QCOMPARE(tooSoon.status, 429);
    QCOMPARE(tooSoon.message(), QStringLiteral("验证码发送太频繁，请稍后再试。"));
    // Exactly 60 seconds is enough: the wait is over at the limit, not one second after it.
    service.advanceClock(60);
    QVERIFY(request().ok());
  }

  void wrongAndExpiredCodes() {
    const QString phone = QStringLiteral("13800000005");
    auto challenge = [&] {
      const QString id = newCaptcha(service);
      return service
          .call(QStringLiteral("POST"), QStringLiteral("/auth/otp/request"),
                captchaBody(phone, id, service.captchaCode(id)))
          .data();
    };
    const DevJson first = challenge();
    const std::string wrong = first["developmentCode"] == "000000" ? "111111" : "000000";
    DevReply reply;
    for (int i = 0; i < 5; ++i) {
      reply = service.call(QStringLiteral("POST"), QStringLiteral("/auth/student/verify"),
                           {{"challengeId", first["challengeId"]}, {"code", wrong}});
      QCOMPARE(reply.status, 400);
      QCOMPARE(reply.message(), QStringLiteral("验证码不正确，请重新输入。"));
    }
    // Five wrong tries lock the challenge, even for the right code.
    reply =
        service.call(QStringLiteral("POST"), QStringLiteral("/auth/student/verify"),
                     {{"challengeId", first["challengeId"]}, {"code", first["developmentCode"]}});
    QCOMPARE(reply.status, 400);
    QCOMPARE(reply.code(), QStringLiteral("otp_locked"));

    service.advanceClock(60);
    const DevJson second = challenge();
    service.advanceClock(301);
    reply =
        service.call(QStringLiteral("POST"), QStringLiteral("/auth/student/verify"),
                     {{"challengeId", second["challengeId"]}, {"code", second["developmentCode"]}});
    QCOMPARE(reply.status, 400);
    QCOMPARE(reply.message(), QStringLiteral("验证码已过期，请重新获取。"));
  }

  void parentSignsInAsParentOnly() {
    const DevJson parent = service.signInWithCode(QStringLiteral("13900000000"));
    QCOMPARE(parent["role"], "parent");
    const DevReply overview = service.call(QStringLiteral("GET"), QStringLiteral("/study/overview"),
                                           nullptr, text(parent["token"]));
    // 403 and not 401: the token is good, but a parent's session may not make this call.
    QCOMPARE(overview.status, 403);
    QVERIFY(!overview.message().isEmpty());
  }

  void everyStudentCallChecksTheToken_data() {
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("path");
    QTest::newRow("session") << "GET"
                             << "/auth/session";
    QTest::newRow("logout") << "POST"
                            << "/auth/logout";
    QTest::newRow("catalog") << "GET"
                             << "/catalog?subject=math";
    QTest::newRow("overview") << "GET"
                              << "/study/overview";
    QTest::newRow("lesson") << "GET"
                            << "/catalog/lessons/math-g1t1-u1-l1";
    QTest::newRow("profile") << "PATCH"
                             << "/student/profile";
    QTest::newRow("heartbeat") << "POST"
                               << "/screen-time/heartbeat";
    QTest::newRow("sync") << "POST"
                          << "/sync";
    QTest::newRow("bundle") << "GET"
                            << "/lessons/math-g1t1-u1-l1/bundle";
    QTest::newRow("recommendations") << "POST"
                                     << "/recommendations";
    QTest::newRow("mastery") << "GET"
                             << "/mastery";
  }
  void everyStudentCallChecksTheToken() {
    QFETCH(QString, method);
    QFETCH(QString, path);
    // Valid bodies, so that only the token can be what is refused.
    DevJson body = nullptr;
    if (path == QStringLiteral("/student/profile")) {
      body = {{"nickname", "小红"}, {"grade", 1}, {"term", 1}};
    } else if (path == QStringLiteral("/screen-time/heartbeat")) {
      body = {{"active", true}};
    } else if (path == QStringLiteral("/sync")) {
      body = {{"deviceId", "d"}, {"cursor", 0}, {"events", DevJson::array()}};
    } else if (method == QStringLiteral("POST")) {
      body = DevJson::object();
    }
    const DevJson session = service.signIn(QStringLiteral("13800000006"));
    const QString token = text(session["token"]);
    const QString forged = QString(token).replace(0, 1, token.startsWith(u'a') ? u'b' : u'a');
    for (const QString& sent : {QString(), forged, QStringLiteral("Bearer"), QStringLiteral(" ")}) {
      const DevReply reply = service.call(method, path, body, sent);
      QCOMPARE(reply.status, 401);
      QCOMPARE(reply.code(), QStringLiteral("unauthorized"));
      QCOMPARE(reply.message(), QStringLiteral("登录已过期，请重新登录。"));
    }
    const DevReply good = service.call(method, path, body, token);
    QVERIFY2(good.status < 300 || good.status == 404, good.body.c_str());
  }

  void sessionsExpireAfterThirtyDays() {
    const QString token = text(service.signIn(QStringLiteral("13800000007"))["token"]);
    service.advanceClock(29 * 86400);
    QVERIFY(
        service.call(QStringLiteral("GET"), QStringLiteral("/auth/session"), nullptr, token).ok());
    service.advanceClock(2 * 86400);
    QCOMPARE(
        service.call(QStringLiteral("GET"), QStringLiteral("/auth/session"), nullptr, token).status,
        401);
  }

  void malformedRequestsGetEnvelopes_data() {
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message");
    QTest::newRow("unknown path") << "GET"
                                  << "/nothing/here" << QByteArray() << 404
                                  << QStringLiteral("没有找到请求的内容。");
    QTest::newRow("wrong method") << "DELETE"
                                  << "/mastery" << QByteArray() << 405
                                  << QStringLiteral("不支持这种请求方式。");
    QTest::newRow("bad json") << "POST"
                              << "/auth/otp/request" << QByteArray("{\"purpose\":") << 400
                              << QStringLiteral("请求内容格式不正确。");
    QTest::newRow("json array") << "POST"
                                << "/auth/otp/captcha" << QByteArray("[1]") << 400
                                << QStringLiteral("请求内容格式不正确。");
    QTest::newRow("too large") << "POST"
                               << "/auth/otp/captcha" << QByteArray(2 * 1024 * 1024, ' ') << 413
                               << QStringLiteral("请求内容太大。");
    QTest::newRow("unknown lesson") << "GET"
                                    << "/catalog/lessons/no-such-lesson" << QByteArray() << 404
                                    << QStringLiteral("没有找到这节课。");
  }
  void malformedRequestsGetEnvelopes() {
    QFETCH(QString, method);
    QFETCH(QString, path);
    QFETCH(QByteArray, body);
    QFETCH(int, status);
    QFETCH(QString, message);
    const QString token = text(service.signIn(QStringLiteral("13800000008"))["token"]);
    const DevReply reply = body.isEmpty()
                               ? service.call(method, path, nullptr, token)
                               : service.callRaw(method, path, body.toStdString(),
                                                 QStringLiteral("application/json"), token);
    QCOMPARE(reply.status, status);
    QVERIFY(reply.json.is_object());
    QVERIFY(reply.code() != QStringLiteral("OK"));
    QCOMPARE(reply.message(), message);
  }

  void profileIsValidated_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("message");
    QTest::newRow("blank nickname") << QByteArray(R"({"nickname":" 　 ","grade":1,"term":1})")
                                    << QStringLiteral("请填写你的昵称。");
    QTest::newRow("long nickname")
        << QByteArray(
               R"({"nickname":"一二三四五六七八九十一二三四五六七八九十一二三四五","grade":1,"term":1})")
        << QStringLiteral("昵称最多 24 个字。");
    QTest::newRow("grade 4") << QByteArray(R"({"nickname":"小明","grade":4,"term":1})")
                             << QStringLiteral("请选择一至三年级。");
    QTest::newRow("grade as text") << QByteArray(R"({"nickname":"小明","grade":"2","term":1})")
                                   << QStringLiteral("请选择一至三年级。");
    QTest::newRow("term 3") << QByteArray(R"({"nickname":"小明","grade":1,"term":3})")
                            << QStringLiteral("请选择上册或下册。");
  }
  void profileIsValidated() {
    QFETCH(QByteArray, body);
    QFETCH(QString, message);
    const QString token = text(service.signIn(QStringLiteral("13800000009"))["token"]);
    const DevReply reply =
        service.callRaw(QStringLiteral("PATCH"), QStringLiteral("/student/profile"),
                        body.toStdString(), QStringLiteral("application/json"), token);
    QCOMPARE(reply.status, 400);
    QCOMPARE(reply.message(), message);
  }

  void accountsSurviveRestartAndKill() {
    const DevJson session = service.signIn(QStringLiteral("13800000010"));
    const QString token = text(session["token"]);
    QVERIFY(service
                .call(QStringLiteral("PATCH"), QStringLiteral("/student/profile"),
                      {{"nickname", "乐乐"}, {"grade", 3}, {"term", 2}}, token)
                .ok());
    const quint16 port = service.port();

    service.kill();
    QVERIFY2(service.restart(), qPrintable(service.output()));
    QCOMPARE(service.port(), port);
    DevReply restored =
        service.call(QStringLiteral("GET"), QStringLiteral("/auth/session"), nullptr, token);
    QVERIFY2(restored.ok(), restored.body.c_str());
    QCOMPARE(restored.data()["child"]["nickname"], "乐乐");

    service.stop();
    QVERIFY(service.output().contains(QStringLiteral("stopped")));
    QVERIFY(service.restart());
    restored = service.call(QStringLiteral("GET"), QStringLiteral("/auth/session"), nullptr, token);
    QCOMPARE(restored.data()["subjectId"], session["subjectId"]);
  }

 private:
  // The clock stands still unless a test moves it.
  DevService service{{QStringLiteral("--freeze-time")}};
};

QTEST_GUILESS_MAIN(DevServiceAuthTest)
#include "tst_devservice_auth.moc"
