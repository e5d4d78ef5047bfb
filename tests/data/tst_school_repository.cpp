/*
 * Drives RemoteSchoolRepository through its login, session, catalog, overview, lesson and profile
 * calls and checks both the results and the side effects. A scripted HTTP server supplies replies
 * and records requests, a journaling secret store shows which session entries changed and in what
 * order, and an encrypted store on a fake clock holds the offline copies. Tests queue a reply, run
 * the coroutine to its end with runTask, then inspect the returned value, the recorded request and
 * the journal. Offline behaviour comes from a second base URL on a closed port, so a failed
 * connection and an HTTP error status stay separate cases throughout.
 */
#include "data/kivo_api.h"
#include "data/school_repository.h"
#include "data/study_store.h"
#include "domain/errors.h"
#include "support/fakes.h"
#include "support/run_task.h"
#include "support/scripted_server.h"

#include <kivo/build_config.h>

#include <QNetworkAccessManager>
#include <QTcpServer>
#include <QTest>

#include <cstring>
#include <memory>

using namespace kivo;
using namespace kivo::test;
using namespace Qt::StringLiterals;

namespace {

// Must be 64 bits wide: the expiry test computes 30 * kDayMs + 1 = 2,592,000,001, which is beyond
// the 32-bit signed maximum of 2,147,483,647.
constexpr qint64 kDayMs = 86'400'000;

// A base URL on a port where nothing listens: every call fails without status.
QString unreachableBaseUrl() {
  // Listening without a port number makes the system pick a free one. The port has to be read
  // before close(), because a server that is not listening reports port 0.
  QTcpServer probe;
  probe.listen(QHostAddress::LocalHost);
  const quint16 port = probe.serverPort();
  probe.close();
  return u"http://127.0.0.1:%1/kivo/api/v1"_s.arg(port);
}

// The child's id repeats subjectId, as a student session describes the student's own profile. With
// withChild false the key is absent rather than null, which is the shape the tests without a child
// rely on.
Json sessionReply(const char* token, const char* subjectId, bool withChild = true) {
  Json reply = {{"token", token}, {"role", "student"}, {"subjectId", subjectId}};
  if (withChild) {
    reply["child"] = {{"id", subjectId}, {"nickname", "小禾"}, {"grade", 2}, {"term", 1}};
  }
  return reply;
}

Json catalogReply(const char* versionId) {
  return {{"versionId", versionId},
          {"nodes",
           Json::array({{{"id", "g1"}, {"kind", "grade"}, {"label", "一年级"}, {"position", 1}}})}};
}

// The defaults matter to the callers: token "tok" must show up as "Bearer tok" in requests, and
// the stored copies are kept per subjectId, so passing "s-2" asks as a different student.
SchoolSession student(const QString& subjectId = u"s-1"_s) {
  return SchoolSession{u"tok"_s, SchoolRole::student, subjectId, std::nullopt};
}

// Records the order of secret-store writes and removals.
class JournalSecretStore final : public SecretStore {
 public:
  // Reads pass through without a journal entry, so an empty journal means that nothing was
  // changed, not that nothing was looked up.
  QCoro::Task<std::optional<QString>> read(QString key) override { return inner.read(key); }
  QCoro::Task<void> write(QString key, QString value) override {
    journal << u"write "_s + key;
    return inner.write(key, value);
  }
  QCoro::Task<void> remove(QString key) override {
    journal << u"remove "_s + key;
    return inner.remove(key);
  }

  // Tests reach into this store directly to seed or check values without leaving a trace in the
  // journal.
  MemorySecretStore inner;
  QStringList journal;
};

const QString kToken = QString::fromLatin1(RemoteSchoolRepository::kTokenKey);
const QString kProfile = QString::fromLatin1(RemoteSchoolRepository::kProfileKey);

// One repository over a scripted server (or an unreachable address), a
// secret store and an encrypted store on a fake clock.
struct Fixture {
  // Members are built in declaration order, whatever the order of this list. The server and client
  // must therefore be declared before api, the secrets, clock, directories and random source
  // before store, and all of these before repository, which is then destroyed first. The server
  // exists even when reachable is false; api is simply pointed elsewhere.
  explicit Fixture(bool reachable = true)
      : api(&client, reachable ? server.baseUrl() : unreachableBaseUrl()),
        store(secrets, clock, directories, random),
        repository(api, secrets, &store) {}

  ScriptedServer server;
  QNetworkAccessManager client;
  KivoApi api;
  JournalSecretStore secrets;
  FakeClock clock;
  TempDirectories directories;
  CountingRandomSource random;
  StudyStore store;
  RemoteSchoolRepository repository;
};

// Seeds a session as if an earlier run had saved it. The journal ends up empty, so whatever it
// holds later was done by the call under test.
void storeSession(JournalSecretStore& secrets, const QString& token, const Json& profile) {
  secrets.inner.values().insert(kToken, token);
  secrets.inner.values().insert(kProfile, toQString(profile.dump()));
  secrets.journal.clear();
}

}  // namespace

// A slot named with the suffix _data supplies the rows for the slot of the same name, which Qt
// Test runs once per row. Every test body builds its own Fixture, so queued replies, secrets and
// stored copies never carry over.
class TestSchoolRepository : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void captchaDecodesStrictBase64_data() {
    QTest::addColumn<QString>("image");
    QTest::addColumn<bool>("valid");
    // Twelve characters with one padding sign decode to the eight bytes of the PNG signature. The
    // two invalid rows differ from this one by a single character, and Qt's default lenient
    // decoding would accept both, so they tell strict decoding from lenient.
    QTest::newRow("png bytes") << u"iVBORw0KGgo="_s << true;
    QTest::newRow("not base64") << u"iVBO*w0KGgo="_s << false;
    QTest::newRow("missing padding") << u"iVBORw0KGgo"_s << false;
  }

  void captchaDecodesStrictBase64() {
    QFETCH(QString, image);
    QFETCH(bool, valid);
    Fixture f;
    f.server.enqueue(
        "POST", u"/auth/otp/captcha"_s,
        ScriptedReply::ok({{"id", "c1"}, {"image", toStdString(image)}, {"length", 4}}));
    if (!valid) {
      QVERIFY_THROWS_EXCEPTION(DecodingException, runTask(f.repository.loadOtpCaptcha()));
      return;
    }
    const OtpCaptcha captcha = runTask(f.repository.loadOtpCaptcha());
    QCOMPARE(captcha.id, u"c1"_s);
    QCOMPARE(captcha.length, 4);
    // No byte of the signature is zero, so building the array from a plain C string keeps all
    // eight bytes.
    QCOMPARE(captcha.image, QByteArray("\x89PNG\r\n\x1a\n"));
    // Bodies are compared as bytes, here and below, so key order and the lack of whitespace are
    // part of the expectation.
    QCOMPARE(f.server.requests().first().body, QByteArray(R"({"purpose":"login"})"));
  }

  void requestOtpSendsOrderedBodyAndReadsChallenge() {
    Fixture f;
    f.server.enqueue(
        "POST", u"/auth/otp/request"_s,
        ScriptedReply::ok(
            {{"challengeId", "ch"}, {"expiresIn", 300}, {"developmentCode", "123456"}}));
    const OtpChallenge challenge =
        runTask(f.repository.requestOtp({u"c1"_s, u"0427"_s}, u"13800000000"_s));
    QCOMPARE(challenge.challengeId, u"ch"_s);
    // Only a development build shows the local service's code.
    QCOMPARE(challenge.developmentCode,
             kivo::build::kDevelopment ? std::optional<QString>(u"123456"_s) : std::nullopt);
    // The captcha code travels as a string; as a number, "0427" would lose its leading zero.
    QCOMPARE(
        f.server.requests().first().body,
        QByteArray(
            R"({"purpose":"login","phone":"13800000000","captcha":{"id":"c1","code":"0427"}})"));

    // This reply lacks expiresIn. It must be refused as malformed instead of yielding a challenge
    // without a known lifetime.
    f.server.enqueue("POST", u"/auth/otp/request"_s, ScriptedReply::ok({{"challengeId", "ch"}}));
    QVERIFY_THROWS_EXCEPTION(FormatError,
                             runTask(f.repository.requestOtp({u"c1"_s, u"0427"_s}, u"1"_s)));
  }

  void verifyRequiresTheReplyToken() {
    Fixture f;
    f.server.enqueue("POST", u"/auth/student/verify"_s,
                     ScriptedReply::ok(sessionReply("t1", "s-1")));
    const SchoolSession session = runTask(f.repository.verifyOtp(u"ch"_s, u"123456"_s));
    QCOMPARE(session.token, u"t1"_s);
    QCOMPARE(f.server.requests().first().body,
             QByteArray(R"({"challengeId":"ch","code":"123456"})"));

    // The reply is complete except for the token. A login has no earlier token to fall back on,
    // unlike restore(), which keeps the one already stored.
    Json noToken = sessionReply("t1", "s-1");
    noToken.erase("token");
    f.server.enqueue("POST", u"/auth/student/verify"_s, ScriptedReply::ok(noToken));
    QVERIFY_THROWS_EXCEPTION(FormatError, runTask(f.repository.verifyOtp(u"ch"_s, u"1"_s)));
  }

  void rememberWritesProfileThenToken_data() {
    QTest::addColumn<bool>("withChild");
    QTest::addColumn<QString>("profile");
    // The stored profile leaves the token out, since that has its own entry, and keeps the order
    // role, subjectId, child. Chinese text stays as plain characters, not as escapes.
    QTest::newRow("with child")
        << true
        << uR"({"role":"student","subjectId":"s-1","child":{"id":"s-1","nickname":"小禾","grade":2,"term":1}})"_s;
    QTest::newRow("without child") << false << uR"({"role":"student","subjectId":"s-1"})"_s;
  }

  void rememberWritesProfileThenToken() {
    QFETCH(bool, withChild);
    QFETCH(QString, profile);
    Fixture f;
    const SchoolSession session = kivo::session(sessionReply("t1", "s-1", withChild));
    runTask(f.repository.remember(session));
    // The token goes last because restore() treats a missing token as signed out. If writing stops
    // halfway, a lone profile is harmless, whereas a lone token could not be restored offline.
    QCOMPARE(f.secrets.journal, QStringList({u"write "_s + kProfile, u"write "_s + kToken}));
    QCOMPARE(f.secrets.inner.values().value(kProfile), profile);
    QCOMPARE(f.secrets.inner.values().value(kToken), u"t1"_s);
  }

  void restoreWithoutTokenSendsNothing() {
    Fixture f;
    QCOMPARE(runTask(f.repository.restore()), std::nullopt);
    // With no token there is nothing to check, so the result is an empty session and the service
    // is not contacted.
    QVERIFY(f.server.requests().isEmpty());
  }

  void restoreChecksTheStoredToken() {
    Fixture f;
    // The stored subject "old" differs from the reply's "s-9", which shows that the reply decides
    // who the session belongs to and that the stored profile is brought up to date.
    storeSession(f.secrets, u"stored"_s, {{"role", "student"}, {"subjectId", "old"}});
    // The reply's own token differs: the stored one stays in use.
    f.server.enqueue("GET", u"/auth/session"_s, ScriptedReply::ok(sessionReply("other", "s-9")));
    const auto session = runTask(f.repository.restore());
    QVERIFY(session);
    QCOMPARE(session->token, u"stored"_s);
    QCOMPARE(session->subjectId, u"s-9"_s);
    QCOMPARE(f.server.requests().first().header("Authorization"), QByteArray("Bearer stored"));
    QCOMPARE(f.secrets.inner.values().value(kToken), u"stored"_s);
    QVERIFY(f.secrets.inner.values().value(kProfile).contains(u"s-9"_s));
  }

  void restoreStoresOnlyAChangedProfile_data() {
    QTest::addColumn<Json>("storedProfile");  // null: no profile stored
    QTest::addColumn<QStringList>("journal");
    const QStringList rewritten = {u"write "_s + kProfile, u"write "_s + kToken};
    QTest::newRow("same as the reply")
        << RemoteSchoolRepository::profileEntry(kivo::session(sessionReply("stored", "s-1")))
        << QStringList();
    // The stored profile has the same subject but no child, while the reply has one. That
    // difference alone causes a rewrite, and both entries are written again, the unchanged token
    // included.
    QTest::newRow("another child")
        << RemoteSchoolRepository::profileEntry(kivo::session(sessionReply("stored", "s-1", false)))
        << rewritten;
    QTest::newRow("none stored") << Json() << rewritten;
  }

  // The reply's session is what the keyring must hold afterwards, written
  // only when it is not already there.
  void restoreStoresOnlyAChangedProfile() {
    QFETCH(Json, storedProfile);
    QFETCH(QStringList, journal);
    Fixture f;
    // Seeding through inner leaves the journal untouched, so it needs no clearing before the call.
    f.secrets.inner.values().insert(kToken, u"stored"_s);
    if (!storedProfile.is_null()) {
      f.secrets.inner.values().insert(kProfile, toQString(storedProfile.dump()));
    }
    f.server.enqueue("GET", u"/auth/session"_s, ScriptedReply::ok(sessionReply("stored", "s-1")));
    const auto session = runTask(f.repository.restore());
    QVERIFY(session);
    QCOMPARE(f.secrets.journal, journal);
    QCOMPARE(f.secrets.inner.values().value(kToken), u"stored"_s);
    QCOMPARE(f.secrets.inner.values().value(kProfile),
             toQString(RemoteSchoolRepository::profileEntry(*session).dump()));
  }

  void restoreOfflineRebuildsFromStoredProfile_data() {
    QTest::addColumn<bool>("withChild");
    QTest::newRow("with child") << true;
    QTest::newRow("without child") << false;
  }

  void restoreOfflineRebuildsFromStoredProfile() {
    QFETCH(bool, withChild);
    Fixture f(false);
    // The token "ignored" does not end up in the profile entry, so the restored session can only
    // have taken "stored" from the token entry.
    Json profile = RemoteSchoolRepository::profileEntry(
        kivo::session(sessionReply("ignored", "s-1", withChild)));
    storeSession(f.secrets, u"stored"_s, profile);
    const auto session = runTask(f.repository.restore());
    QVERIFY(session);
    QCOMPARE(session->token, u"stored"_s);
    QCOMPARE(session->subjectId, u"s-1"_s);
    QCOMPARE(session->child.has_value(), withChild);
    if (withChild) {
      QCOMPARE(session->child->nickname, u"小禾"_s);
    }
    // An offline restore confirms nothing with the service, so it must leave both entries as they
    // were.
    QVERIFY(f.secrets.journal.isEmpty());
  }

  void restoreOfflineWithoutProfileFails() {
    Fixture f(false);
    f.secrets.inner.values().insert(kToken, u"stored"_s);
    // A try block is used because the message and status are checked too. QFAIL returns from the
    // test function rather than throwing, so the handler below does not swallow it.
    try {
      runTask(f.repository.restore());
      QFAIL("restore should fail");
    } catch (const SchoolException& e) {
      QCOMPARE(e.message(), u"无法连接曜禾学堂，请检查网络。"_s);
      // An empty status marks a call that got no HTTP reply, which is how callers tell a lost
      // connection from a refusal.
      QVERIFY(!e.status());
    }
  }

  void restoreByStatus_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("cleared");
    // Both 401 and 403 mean the service no longer accepts the token, so the session is dropped. A
    // 500 says nothing about the token, so the entries survive for a later attempt.
    QTest::newRow("401 clears") << 401 << true;
    QTest::newRow("403 clears") << 403 << true;
    QTest::newRow("500 keeps and fails") << 500 << false;
  }

  void restoreByStatus() {
    QFETCH(int, status);
    QFETCH(bool, cleared);
    Fixture f;
    storeSession(f.secrets, u"stored"_s, {{"role", "student"}, {"subjectId", "s-1"}});
    f.server.enqueue("GET", u"/auth/session"_s, ScriptedReply::failure(status, u"E"_s, u"x"_s));
    if (cleared) {
      QCOMPARE(runTask(f.repository.restore()), std::nullopt);
      // Removal runs in the reverse order of remember(): once the token is gone the session reads
      // as signed out, even if the profile removal never happens.
      QCOMPARE(f.secrets.journal, QStringList({u"remove "_s + kToken, u"remove "_s + kProfile}));
    } else {
      QVERIFY_THROWS_EXCEPTION(SchoolException, runTask(f.repository.restore()));
      QVERIFY(f.secrets.journal.isEmpty());
    }
  }

  void logoutByOutcome_data() {
    QTest::addColumn<int>("status");  // 0: unreachable
    QTest::addColumn<bool>("cleared");
    QTest::newRow("ok") << 200 << true;
    QTest::newRow("offline") << 0 << true;
    QTest::newRow("expired token") << 401 << true;
    QTest::newRow("server error") << 500 << false;
  }

  void logoutByOutcome() {
    QFETCH(int, status);
    QFETCH(bool, cleared);
    // Status 0 selects the unreachable address, so the reply queued below is never fetched in that
    // row.
    Fixture f(status != 0);
    storeSession(f.secrets, u"tok"_s, {{"role", "student"}, {"subjectId", "s-1"}});
    f.server.enqueue(
        "POST", u"/auth/logout"_s,
        status == 200 ? ScriptedReply::ok() : ScriptedReply::failure(status, u"E"_s, u"x"_s));
    if (cleared) {
      runTask(f.repository.logout(student()));
      QVERIFY(!f.secrets.inner.values().contains(kToken));
      QVERIFY(!f.secrets.inner.values().contains(kProfile));
    } else {
      QVERIFY_THROWS_EXCEPTION(SchoolException, runTask(f.repository.logout(student())));
      // After a server error the token may still be valid on the service, so neither entry is
      // removed and logout can be tried again.
      QVERIFY(f.secrets.journal.isEmpty());
    }
  }

  void catalogServesStoredCopyOnlyOffline() {
    Fixture online;
    online.server.enqueue("GET", u"/catalog"_s, ScriptedReply::ok(catalogReply("v7")));
    const CatalogBook fresh = runTask(online.repository.catalog(student(), Subject::math));
    QCOMPARE(fresh.versionId, u"v7"_s);
    QCOMPARE(online.server.requests().first().target,
             QByteArray("/kivo/api/v1/catalog?subject=math"));

    // Same store file, service gone.
    KivoApi offlineApi(&online.client, unreachableBaseUrl());
    // Sharing the secrets and the store with the online repository makes the saved copy visible
    // here; the API address is the one thing that differs.
    RemoteSchoolRepository offline(offlineApi, online.secrets, &online.store);
    const CatalogBook stored = runTask(offline.catalog(student(), Subject::math));
    QCOMPARE(stored.versionId, u"v7"_s);
    QCOMPARE(stored.nodes.size(), std::size_t(1));

    // Never fetched for this subject, nor for another student.
    QVERIFY_THROWS_EXCEPTION(SchoolException,
                             runTask(offline.catalog(student(), Subject::chinese)));
    QVERIFY_THROWS_EXCEPTION(SchoolException,
                             runTask(offline.catalog(student(u"s-2"_s), Subject::math)));

    // Past thirty days the copy has expired.
    online.clock.advance(30 * kDayMs + 1);
    try {
      runTask(offline.catalog(student(), Subject::math));
      QFAIL("an expired copy must not be served");
    } catch (const SchoolException& e) {
      QCOMPARE(e.message(), u"无法连接曜禾学堂，请检查网络。"_s);
    }

    // A status is never answered from the store.
    online.server.enqueue("GET", u"/catalog"_s, ScriptedReply::ok(catalogReply("v8")));
    // This successful call puts a fresh v8 copy in the store. Without it the 500 below would fail
    // for lack of a copy and prove nothing about statuses.
    runTask(online.repository.catalog(student(), Subject::math));
    online.server.enqueue("GET", u"/catalog"_s, ScriptedReply::failure(500, u"E"_s, u"x"_s));
    try {
      runTask(online.repository.catalog(student(), Subject::math));
      QFAIL("a 500 must fail");
    } catch (const SchoolException& e) {
      QCOMPARE(e.status(), std::optional<int>(500));
    }
  }

  void overviewKeepsCopyAndIgnoresFailedSave() {
    Fixture f;
    const Json overview = {{"kivoValue", 12}, {"weekGoal", 5}};
    f.server.enqueue("GET", u"/study/overview"_s, ScriptedReply::ok(overview));
    // Read before the call and compared later with storedAt; the fake clock stands still in
    // between, so the two match exactly.
    const qint64 fetchedAt = f.clock.nowMs();
    const KeptReply fresh = runTask(f.repository.overview(student()));
    QVERIFY(fresh.data == overview);
    // An empty storedAt tells the caller that the data came straight from the service.
    QCOMPARE(fresh.storedAt, std::nullopt);
    // The stored copy answers offline, with the time it was fetched.
    f.clock.advance(5 * 60 * 1000);
    KivoApi offlineApi(&f.client, unreachableBaseUrl());
    RemoteSchoolRepository offline(offlineApi, f.secrets, &f.store);
    const KeptReply stored = runTask(offline.overview(student()));
    QVERIFY(stored.data == overview);
    QCOMPARE(stored.storedAt, std::optional<qint64>(fetchedAt));

    // A store that cannot save does not cost the fresh reply.
    f.store.close();
    f.server.enqueue("GET", u"/study/overview"_s, ScriptedReply::ok({{"kivoValue", 13}}));
    // The value 13 differs from the earlier 12, so a pass means the new reply was returned and not
    // the older copy.
    QVERIFY(runTask(f.repository.overview(student())).data["kivoValue"] == Json(13));

    // Without a store the offline case fails.
    RemoteSchoolRepository storeless(offlineApi, f.secrets, nullptr);
    QVERIFY_THROWS_EXCEPTION(SchoolException, runTask(storeless.overview(student())));
  }

  void lessonEncodesIdAndUnwraps_data() {
    QTest::addColumn<QString>("id");
    QTest::addColumn<QByteArray>("target");
    QTest::addColumn<bool>("wrapped");
    // The slash must become %2F, or the id would split into two path segments. The last row
    // encodes the UTF-8 bytes of the character, E8 AF BE. The wrapped column switches between a
    // reply of the form {"lesson": node} and the bare node, and both must parse alike.
    QTest::newRow("slash, wrapped")
        << u"a/b"_s << QByteArray("/kivo/api/v1/catalog/lessons/a%2Fb") << true;
    QTest::newRow("space, bare") << u"a b"_s << QByteArray("/kivo/api/v1/catalog/lessons/a%20b")
                                 << false;
    QTest::newRow("marks kept") << u"x-_.!~*'()"_s
                                << QByteArray("/kivo/api/v1/catalog/lessons/x-_.!~*'()") << true;
    QTest::newRow("chinese") << u"课"_s << QByteArray("/kivo/api/v1/catalog/lessons/%E8%AF%BE")
                             << false;
  }

  void lessonEncodesIdAndUnwraps() {
    QFETCH(QString, id);
    QFETCH(QByteArray, target);
    QFETCH(bool, wrapped);
    Fixture f;
    const Json node = {
        {"id", toStdString(id)}, {"kind", "lesson"}, {"label", "课"}, {"position", 2}};
    // The server is scripted with paths relative to its base, so the prefix is cut off:
    // /kivo/api/v1/catalog/lessons/a%2Fb becomes /catalog/lessons/a%2Fb, still percent-encoded.
    const QString path =
        QString::fromLatin1(target.mid(qsizetype(std::strlen(ScriptedServer::kBasePath))));
    f.server.setDefault("GET", path, ScriptedReply::ok(wrapped ? Json{{"lesson", node}} : node));
    const CatalogNode lesson = runTask(f.repository.lesson(student(), id));
    QCOMPARE(f.server.requests().first().target, target);
    QCOMPARE(lesson.id, id);
    QCOMPARE(lesson.position, 2);
  }

  void saveProfileSendsOrderedBody() {
    Fixture f;
    f.server.enqueue(
        "PATCH", u"/student/profile"_s,
        ScriptedReply::ok({{"id", "s-2"}, {"nickname", "禾苗"}, {"grade", 3}, {"term", 2}}));
    // The arguments run grade, nickname, term, while the body must run nickname, grade, term. The
    // reply's id "s-2" differs from the session's "s-1", so the returned profile has to come from
    // the reply.
    const ChildProfile profile = runTask(f.repository.saveProfile(student(), 3, u"禾苗"_s, 2));
    QCOMPARE(profile.id, u"s-2"_s);
    QCOMPARE(f.server.requests().first().body,
             QByteArray(R"({"nickname":"禾苗","grade":3,"term":2})"));
    QCOMPARE(f.server.requests().first().header("Authorization"), QByteArray("Bearer tok"));
  }
};

// The tests need an event loop for their network calls but no display, which this main provides
// through QCoreApplication. The moc include after it is required because the Q_OBJECT class is
// defined in a source file.
QTEST_GUILESS_MAIN(TestSchoolRepository)
#include "tst_school_repository.moc"
