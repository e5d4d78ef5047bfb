/*
 * Tests two mappings, from network state to connection kinds and from voice names to an index, and
 * the moment the network backend gets loaded. Each data slot fills a table, and the test of the
 * same name compares one call's result with each row. The backend test looks at
 * QNetworkInformation::instance(), which the whole process shares, so it holds only if no earlier
 * slot has loaded a backend. The mapping test that runs before it passes plain enum values for
 * that reason.
 */
#include "kivo/engine/connectivity.h"
#include "kivo/engine/engine.h"
#include "kivo/engine/plugin_registrar.h"
#include "kivo/engine/speech.h"

#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

using Reachability = QNetworkInformation::Reachability;
using Medium = QNetworkInformation::TransportMedium;
using namespace Qt::Literals::StringLiterals;

class EnginePluginsTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void connectionKinds_data() {
    QTest::addColumn<Reachability>("reachability");
    QTest::addColumn<Medium>("medium");
    QTest::addColumn<QStringList>("kinds");
    QTest::newRow("disconnected") << Reachability::Disconnected << Medium::Unknown
                                  << QStringList{u"none"_s};
    // The medium may still say WiFi after the link is gone, so reachability has to win: this row
    // gives "none", not "wifi".
    QTest::newRow("disconnected, medium left over")
        << Reachability::Disconnected << Medium::WiFi << QStringList{u"none"_s};
    QTest::newRow("online over wifi")
        << Reachability::Online << Medium::WiFi << QStringList{u"wifi"_s};
    QTest::newRow("online over ethernet")
        << Reachability::Online << Medium::Ethernet << QStringList{u"ethernet"_s};
    QTest::newRow("online over cellular")
        << Reachability::Online << Medium::Cellular << QStringList{u"mobile"_s};
    QTest::newRow("online over bluetooth")
        << Reachability::Online << Medium::Bluetooth << QStringList{u"bluetooth"_s};
    QTest::newRow("online, medium unknown")
        << Reachability::Online << Medium::Unknown << QStringList{u"other"_s};
    // Local and Site don't promise internet access, yet both count as connected and report their
    // medium.
    QTest::newRow("local network only")
        << Reachability::Local << Medium::WiFi << QStringList{u"wifi"_s};
    QTest::newRow("site network") << Reachability::Site << Medium::Ethernet
                                  << QStringList{u"ethernet"_s};
    // Unknown reachability is not treated as offline. With no known medium it gives "other", the
    // answer also expected further down when no backend exists.
    QTest::newRow("reachability unknown")
        << Reachability::Unknown << Medium::Unknown << QStringList{u"other"_s};
  }

  void connectionKinds() {
    QFETCH(Reachability, reachability);
    QFETCH(Medium, medium);
    QFETCH(QStringList, kinds);
    QCOMPARE(kivo::engine::connectionKinds(reachability, medium), kinds);
  }

  // Registering costs a start nothing: the system's backend is loaded when
  // the monitor is first used, here by a connection to its signal.
  void connectivityBackendWaitsForItsFirstUse() {
    // instance() loads nothing by itself and stays null until a backend is loaded, so asking here
    // does not disturb what is being tested.
    QVERIFY(!QNetworkInformation::instance());
    QQuickWindow window;
    kivo::engine::Engine engine({}, &window);
    const QString name = QString::fromLatin1(kivo::engine::connectivityPluginName);
    QVERIFY(kivo::engine::registerConnectivityPlugin(engine.registrarForPlugin(name)));
    auto* monitor = engine.plugins()->plugin<kivo::engine::ConnectivityMonitor>(name);
    QVERIFY(monitor);
    QVERIFY(!QNetworkInformation::instance());

    // What the connection loaded, if anything, is what the monitor reads:
    // the first question loads nothing more.
    QSignalSpy changes(monitor, &kivo::engine::ConnectivityMonitor::kindsChanged);
    // Taken before currentKinds(), so that a load caused by the question would show up as a
    // different pointer. Null is a valid value here.
    QNetworkInformation* const loaded = QNetworkInformation::instance();
    const QStringList kinds = monitor->currentKinds();
    QCOMPARE(QNetworkInformation::instance(), loaded);
    // The backend depends on the machine, so the expected kinds are worked out from its live state
    // instead of being fixed.
    if (QNetworkInformation* information = QNetworkInformation::instance()) {
      QCOMPARE(kinds, kivo::engine::connectionKinds(information->reachability(),
                                                    information->transportMedium()));
    } else {
      QCOMPARE(kinds, QStringList{u"other"_s});  // no backend on this system
    }
  }

  // Names as speech-dispatcher with espeak-ng lists them.
  void mandarinVoice_data() {
    QTest::addColumn<QStringList>("names");
    // Position in names counted from 0, or -1 when no voice fits.
    QTest::addColumn<int>("index");
    // Index 1 is Mandarin but carries a variant after the "+", so the plain voice at 2 is
    // preferred although it comes later. Index 3 is plain too, so the earlier plain voice wins.
    QTest::newRow("plain voice before its variants")
        << QStringList{u"Chinese (Cantonese)"_s, u"Chinese (Mandarin, latin as English)+Adam"_s,
                       u"Chinese (Mandarin, latin as English)"_s,
                       u"Chinese (Mandarin, latin as Pinyin)"_s}
        << 2;
    QTest::newRow("only variants")
        << QStringList{u"Hakka Chinese"_s, u"Chinese (Mandarin)+Annie"_s} << 1;
    QTest::newRow("language code as name") << QStringList{u"English"_s, u"cmn"_s} << 1;
    // Text after the "+" names a variant, not a language, so a search for "Mandarin" in the whole
    // name would wrongly give 0.
    QTest::newRow("variant named after Mandarin is not Mandarin")
        << QStringList{u"English+Mandarin"_s} << -1;
    QTest::newRow("other chinese languages")
        << QStringList{u"Chinese (Cantonese)"_s, u"Hakka Chinese"_s} << -1;
    // An empty list gives -1, not 0, so the result must be checked before it is used as an index.
    QTest::newRow("no voices") << QStringList{} << -1;
  }

  void mandarinVoice() {
    QFETCH(QStringList, names);
    QFETCH(int, index);
    QCOMPARE(kivo::engine::mandarinVoiceIndex(names), index);
  }
};

QTEST_MAIN(EnginePluginsTest)
#include "tst_engine_plugins.moc"
