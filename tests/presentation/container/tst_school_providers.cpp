// The school accessors in a real container over a scripted service and
// test doubles of the platform components.

#include "container/platform_components.h"
#include "domain/errors.h"
#include "presentation/container/school_providers.h"
#include "support/service_fixture.h"

#include <QTest>

using namespace kivo;
using namespace kivo::test;
using namespace Qt::StringLiterals;

namespace {

// The test secret store is keyed by QString, so the repository's Latin-1 key is converted once
// here. The tests then look under the very key that the repository writes.
const QString kTokenKey = QString::fromLatin1(RemoteSchoolRepository::kTokenKey);
const QString kProfileKey = QString::fromLatin1(RemoteSchoolRepository::kProfileKey);

// Serves both ways into a session: parsed directly for a sign-in, and as the scripted answer to
// GET /auth/session for a restore. Its token "t-1" is the text the tests later look for in the
// secret store.
Json sessionReply(const char* subjectId) {
  Json reply = Json::object();
  reply["token"] = "t-1";
  reply["role"] = "student";
  reply["subjectId"] = subjectId;
  return reply;
}

Json catalogReply() {
  Json node = Json::object();
  node["id"] = "g1";
  node["kind"] = "grade";
  node["label"] = "一年级";
  node["position"] = 1;
  Json reply = Json::object();
  reply["versionId"] = "v1";
  reply["nodes"] = Json::array({node});
  return reply;
}

struct Fixture : ServiceFixture {
  std::optional<SchoolSession> session() { return runTask(container->future(sessionProvider)); }
};

}  // namespace

// Every test builds its own Fixture, so no session, stored token or scripted reply carries over. A
// test that starts signed in must put the token into the secret store before anything reads
// sessionProvider, because the restore begins with that first read.
class TestSchoolProviders : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void withoutSessionNothingIsSent() {
    Fixture f;
    QCOMPARE(f.session(), std::nullopt);
    // Signed out, the overview is an empty object and not an error, whereas the catalogue below
    // fails.
    QVERIFY(runTask(f.container->future(overviewProvider)).data == Json::object());
    // The failure is retried like any other; its error shows meanwhile.
    auto catalog = f.container->watch(catalogProvider(Subject::math));
    QTRY_VERIFY(catalog.state().hasError());
    try {
      std::rethrow_exception(catalog.state().error);
    } catch (const SchoolException& e) {
      QCOMPARE(e.message(), u"请先登录。"_s);
      // No status, because the exception was raised without any answer from the service.
      QVERIFY(!e.status());
    }
    // Stands last so that it covers all three reads: session, overview and catalogue.
    QVERIFY(f.server.requests().isEmpty());
  }

  void signInRecomputesWatchersAndSignOutClears() {
    Fixture f;
    QCOMPARE(f.session(), std::nullopt);
    // Scripted before the sign-in, since the sign-in itself sets off the fetch for the watched
    // overview.
    f.server.setDefault("GET", u"/study/overview"_s, ScriptedReply::ok({{"weekGoal", 5}}));
    int changes = 0;
    auto overview = f.container->watch(overviewProvider, [&] { ++changes; });
    QTRY_VERIFY(!overview.state().loading);
    QVERIFY(overview.state().value->data == Json::object());

    const auto controller = f.container->controller(sessionProvider);
    runTask(controller->authenticate(kivo::session(sessionReply("s-1"))));
    QCOMPARE(f.secrets->values().value(kTokenKey), u"t-1"_s);
    // The state may still hold the signed-out value, finished and empty, so waiting for loading to
    // end is not enough. The new key proves the recomputation.
    QTRY_VERIFY(!overview.state().loading && overview.state().value &&
                overview.state().value->data.contains("weekGoal"));
    // One request in all: the signed-out computation sent none and the sign-in caused a single
    // fetch.
    QCOMPARE(f.server.requests("GET", u"/study/overview"_s).size(), 1);

    f.server.setDefault("POST", u"/auth/logout"_s, ScriptedReply::ok());
    runTask(controller->signOut());
    QCOMPARE(f.session(), std::nullopt);
    QVERIFY(!f.secrets->values().contains(kTokenKey));
    QTRY_VERIFY(!overview.state().loading && overview.state().value->data == Json::object());
  }

  void failedSignOutKeepsTheSession() {
    Fixture f;
    // With a token already stored, the first read of the session asks GET /auth/session instead of
    // ending signed out.
    f.secrets->values().insert(kTokenKey, u"t-1"_s);
    f.server.setDefault("GET", u"/auth/session"_s, ScriptedReply::ok(sessionReply("s-1")));
    QCOMPARE(f.session()->subjectId, u"s-1"_s);
    f.server.setDefault("POST", u"/auth/logout"_s, ScriptedReply::failure(500, u"E"_s, u"x"_s));
    const auto controller = f.container->controller(sessionProvider);
    QVERIFY_THROWS_EXCEPTION(SchoolException, runTask(controller->signOut()));
    QCOMPARE(f.session()->subjectId, u"s-1"_s);
    QVERIFY(f.secrets->values().contains(kTokenKey));
  }

  void catalogueIsFetchedAgainAfterBeingUnwatched() {
    Fixture f;
    f.secrets->values().insert(kTokenKey, u"t-1"_s);
    f.server.setDefault("GET", u"/auth/session"_s, ScriptedReply::ok(sessionReply("s-1")));
    f.server.setDefault("GET", u"/catalog"_s, ScriptedReply::ok(catalogReply()));
    {
      // This watch is the only one, and it ends with the enclosing block. The second watch
      // therefore starts with no watcher left, and the two requests counted below show that the
      // first result was not reused.
      auto catalog = f.container->watch(catalogProvider(Subject::math));
      QTRY_VERIFY(!catalog.state().loading);
      QCOMPARE(catalog.state().value->versionId, u"v1"_s);
    }
    auto again = f.container->watch(catalogProvider(Subject::math));
    QTRY_VERIFY(!again.state().loading);
    QCOMPARE(f.server.requests("GET", u"/catalog"_s).size(), 2);
  }

  void failedRestoreIsRetriedThenStands() {
    Fixture f;
    f.secrets->values().insert(kTokenKey, u"t-1"_s);
    f.server.setDefault("GET", u"/auth/session"_s, ScriptedReply::failure(500, u"E"_s, u"x"_s));
    auto session = f.container->watch(sessionProvider);
    QTRY_VERIFY(session.state().isRetrying());
    // 200 + 400 + … + 6400 ms: ten retries, about 38 s in all.
    for (int retry = 0; retry < 10; ++retry) {
      // The next retry timer must be pending before the clock moves, or the step would pass before
      // the timer is set and the retry would never fall due.
      QTRY_VERIFY(f.containerClock->pendingCount() == 1);
      // A step as long as the longest delay fires whichever timer is pending. The delays add up to
      // 200 + 400 + 800 + 1600 + 3200 + 5 × 6400 = 38200 ms.
      f.containerClock->advance(std::chrono::milliseconds(6400));
    }
    QTRY_VERIFY(!session.state().loading);
    QVERIFY(session.state().hasError());
    // The first attempt plus ten retries.
    QCOMPARE(f.server.requests("GET", u"/auth/session"_s).size(), 11);
  }
};

QTEST_GUILESS_MAIN(TestSchoolProviders)
#include "tst_school_providers.moc"
