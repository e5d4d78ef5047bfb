// Runs against the real per-user secret store. scripts/test provides a
// private session bus with an unlocked keyring (scripts/with-keyring); there
// a failure to reach it is a test failure.

#include "data/keychain_secret_store.h"
#include "support/run_task.h"

#include <QTest>
#include <QUuid>

using kivo::KeychainSecretStore;
using kivo::test::runTask;

class TestKeychainSecretStore : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void initTestCase() {
    if (qEnvironmentVariableIsEmpty("KIVO_IN_KEYRING_SESSION") &&
        qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) {
      QSKIP("no session bus: run it through scripts/with-keyring");
    }
  }

  void writeReadReplaceRemove() {
    // A service of its own, so a developer's real entries are never touched.
    KeychainSecretStore store(QStringLiteral("kivo_school_test"));
    const QString key =
        QStringLiteral("kivo.test.") + QUuid::createUuid().toString(QUuid::WithoutBraces);

    QVERIFY(!runTask(store.read(key)));
    runTask(store.write(key, QStringLiteral("令牌 token/+=")));
    QCOMPARE(runTask(store.read(key)).value_or(QStringLiteral("<none>")),
             QStringLiteral("令牌 token/+="));
    runTask(store.write(key, QStringLiteral("second")));
    QCOMPARE(runTask(store.read(key)).value_or(QStringLiteral("<none>")), QStringLiteral("second"));

    runTask(store.remove(key));
    QVERIFY(!runTask(store.read(key)));
    runTask(store.remove(key));  // removing a missing entry is not a failure
  }
};

QTEST_GUILESS_MAIN(TestKeychainSecretStore)
#include "tst_keychain_secret_store.moc"
