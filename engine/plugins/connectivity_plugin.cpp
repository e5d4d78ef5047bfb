#include "kivo/engine/connectivity.h"

#include "kivo/engine/plugin_registrar.h"

#include <QMetaMethod>

#include <utility>

namespace kivo::engine {

namespace {

// Loads the system's backend when first used, not at registration: it is
// a plug-in and, with NetworkManager, a round of D-Bus calls, and the start
// of the program does not need it (only a student home watches the
// connection).
class NetworkInformationMonitor final : public ConnectivityMonitor {
 public:
  QStringList currentKinds() const override {
    const_cast<NetworkInformationMonitor*>(this)->start();
    return kinds_;
  }

 protected:
  void connectNotify(const QMetaMethod& signal) override {
    if (signal == QMetaMethod::fromSignal(&ConnectivityMonitor::kindsChanged)) start();
  }

 private:
  void start() {
    if (std::exchange(started_, true)) return;
    // Qt 6.4's default backend is NetworkManager alone; without it, take
    // any backend that can tell reachability.
    if (!QNetworkInformation::instance() && !QNetworkInformation::loadDefaultBackend())
      QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability);
    information_ = QNetworkInformation::instance();
    if (!information_) return;  // nothing to tell: "other" stays
    kinds_ = read();
    connect(information_, &QNetworkInformation::reachabilityChanged, this,
            &NetworkInformationMonitor::update);
    connect(information_, &QNetworkInformation::transportMediumChanged, this,
            &NetworkInformationMonitor::update);
  }

  QStringList read() const {
    return connectionKinds(information_->reachability(), information_->transportMedium());
  }

  void update() {
    QStringList kinds = read();
    if (kinds == kinds_) return;
    kinds_ = std::move(kinds);
    Q_EMIT kindsChanged(kinds_);
  }

  bool started_ = false;
  QNetworkInformation* information_ = nullptr;
  QStringList kinds_{QStringLiteral("other")};
};

}  // namespace

QStringList connectionKinds(QNetworkInformation::Reachability reachability,
                            QNetworkInformation::TransportMedium medium) {
  using Reachability = QNetworkInformation::Reachability;
  using Medium = QNetworkInformation::TransportMedium;
  switch (reachability) {
    case Reachability::Disconnected:
      return {QStringLiteral("none")};
    case Reachability::Unknown:
      return {QStringLiteral("other")};
    case Reachability::Local:
    case Reachability::Site:
    case Reachability::Online:
      break;
  }
  switch (medium) {
    case Medium::Ethernet:
      return {QStringLiteral("ethernet")};
    case Medium::WiFi:
      return {QStringLiteral("wifi")};
    case Medium::Cellular:
      return {QStringLiteral("mobile")};
    case Medium::Bluetooth:
      return {QStringLiteral("bluetooth")};
    case Medium::Unknown:
      break;
  }
  return {QStringLiteral("other")};
}

bool registerConnectivityPlugin(PluginRegistrar* registrar) {
  registrar->setPlugin(std::make_unique<NetworkInformationMonitor>());
  return true;
}

}  // namespace kivo::engine
