// Sign-in, catalogue, offline catalogue and logout through the real school
// repository against the local school service over HTTPS.

#include "data/kivo_api.h"
#include "data/school_repository.h"
#include "data/study_store.h"
#include "domain/errors.h"
#include "support/devservice_process.h"
#include "support/fakes.h"
#include "support/run_task.h"

#include <kivo/build_config.h>

#include <QNetworkAccessManager>
#include <QSslCertificate>
#include <QTest>

using namespace kivo;
using namespace kivo::test;
using namespace Qt::StringLiterals;

class TestSchoolEndToEnd : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void signInBrowseOfflineAndSignOut() {
    DevService service;
    QVERIFY2(service.start(), qPrintable(service.output()));

    QNetworkAccessManager client;
    KivoApi api(&client, service.baseUrl(), QSslCertificate::fromPath(DevService::caFile()));
    MemorySecretStore secrets;
    FakeClock clock;
    TempDirectories directories;
    SecureRandomSource random;
    StudyStore store(secrets, clock, directories, random);
    RemoteSchoolRepository repository(api, secrets, &store);

    const OtpCaptcha captcha = runTask(repository.loadOtpCaptcha());
    QVERIFY(!captcha.image.isEmpty());
    const QString answer = service.captchaCode(captcha.id);
    QCOMPARE(answer.size(), captcha.length);
    const OtpChallenge challenge =
        runTask(repository.requestOtp({captcha.id, answer}, u"13800000123"_s));
    // The local service sends the code along; only a development build keeps it.
    QCOMPARE(challenge.developmentCode.has_value(), kivo::build::kDevelopment);
    const SchoolSession session = runTask(repository.verifyOtp(
        challenge.challengeId,
        challenge.developmentCode.value_or(service.developmentCode(u"13800000123"_s))));
    QCOMPARE(session.role, SchoolRole::student);
    runTask(repository.remember(session));

    const CatalogBook online = runTask(repository.catalog(session, Subject::math));
    QVERIFY(!online.nodes.empty());
    QVERIFY(!online.versionId.isEmpty());

    // The service is gone: the stored copy answers, and the session is
    // rebuilt from the stored profile.
    service.refuseConnections();
    const CatalogBook offline = runTask(repository.catalog(session, Subject::math));
    QCOMPARE(offline.versionId, online.versionId);
    QCOMPARE(offline.nodes.size(), online.nodes.size());
    QVERIFY_THROWS_EXCEPTION(SchoolException,
                             runTask(repository.catalog(session, Subject::chinese)));
    const auto restored = runTask(repository.restore());
    QVERIFY(restored);
    QCOMPARE(restored->subjectId, session.subjectId);
    QCOMPARE(restored->token, session.token);

    service.acceptConnections();
    runTask(repository.logout(session));
    QVERIFY(!secrets.values().contains(QString::fromLatin1(RemoteSchoolRepository::kTokenKey)));
    QVERIFY(!secrets.values().contains(QString::fromLatin1(RemoteSchoolRepository::kProfileKey)));
    // The token no longer opens a session at the service.
    QCOMPARE(runTask(repository.restore()), std::nullopt);
  }
};

// No window is opened, so a QCoreApplication is enough; it still gives the network requests their
// event loop.
QTEST_GUILESS_MAIN(TestSchoolEndToEnd)
#include "tst_school_e2e.moc"
