// The student home against the local school service over HTTPS: the
// overview on the dashboard, a study session under the lease, a profile edit
// through the real form, a refresh that brings a new catalogue version, and
// sign-out back to the sign-in screen.

#include "presentation/home/profile_form.h"
#include "presentation/home/student_home.h"
#include "root_view_app.h"
#include "support/run_task.h"
#include "support/ui_test_support.h"

#include <QQuickItem>
#include <QTest>

using namespace kivo;
using namespace kivo::test;
using namespace Qt::StringLiterals;

namespace {

int countRequests(const DevService& service, const QString& method, const QString& path) {
  int count = 0;
  for (const auto& request : service.receivedRequests()) {
    if (request["method"] == method.toStdString() && request["apiPath"] == path.toStdString()) {
      ++count;
    }
  }
  return count;
}

}  // namespace

class TestStudentHomeEndToEnd : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void studentHomeRoundTrip() {
    DevService service;
    QVERIFY2(service.start(), qPrintable(service.output()));
    const auto session = service.signIn(u"13800138200"_s);
    App app(service);
    app.secrets->values().insert(QString::fromLatin1(RemoteSchoolRepository::kTokenKey),
                                 toQString(session["token"].get<std::string>()));
    app.start();
    QTRY_COMPARE(app.home->screen(), u"student"_s);
    StudentHomeState* home = app.home->studentHome();
    QVERIFY(home != nullptr);

    // The overview reaches the dashboard.
    QTRY_COMPARE(home->overviewStatus(), u"dashboard"_s);
    QVERIFY(home->pointsText().endsWith(u" 曜禾值"_s));
    QVERIFY(!home->pointsText().startsWith(u"—"_s));
    QCOMPARE(home->dashboard().weekLine.left(5), u"本周目标 "_s);

    // A study session under the service's lease, then its end.
    QVERIFY(runTask(home->checkStudy(true)));
    QVERIFY(home->studying());
    runTask(home->finishStudy());
    QVERIFY(!home->studying());
    QCOMPARE(countRequests(service, u"POST"_s, u"/screen-time/heartbeat"_s), 2);

    // The profile edited through the form moves the course filters.
    home->startEditProfile();
    ProfileFormState* form = nullptr;
    QTRY_VERIFY((form = findState<ProfileFormState>(app.root.get())) != nullptr);
    form->setNickname(u"  小禾  "_s);
    form->setGrade(2);
    form->setTerm(2);
    form->startSubmit();
    QTRY_COMPARE(home->profileTitle(), u"小禾"_s);
    QTRY_COMPARE(home->grade(), 2);
    QCOMPARE(home->term(), 2);
    QCOMPARE(home->profileSubtitle(), u"二年级 · 下册"_s);
    QCOMPARE(app.home->studentHome(), home);  // the same student keeps the home

    // A refresh bringing another catalogue version says so.
    home->selectTab(1);
    QTRY_VERIFY(home->catalogStatus() == u"units"_s || home->catalogStatus() == u"empty"_s);
    runTask(home->refresh());
    QCOMPARE(lastSnackText(app.window), QString());
    service.publishCatalogRevision(2);
    runTask(home->refresh());
    QCOMPARE(lastSnackText(app.window), u"目录已更新"_s);

    // Sign-out returns to the sign-in screen.
    runTask(home->signOut());
    QTRY_COMPARE(app.home->screen(), u"welcome"_s);
    QCOMPARE(countRequests(service, u"POST"_s, u"/auth/logout"_s), 1);
  }
};

QTEST_MAIN(TestStudentHomeEndToEnd)
#include "tst_student_home_e2e.moc"
