#include "kivo/engine/connectivity.h"

#include "kivo/engine/plugin_registrar.h"

namespace kivo::engine {

namespace {

class NetworkInformationMonitor final : public ConnectivityMonitor {
 public:
  explicit NetworkInformationMonitor(QNetworkInformation* information) : information_(information) {
    kinds_ = read();
    connect(information_, &QNetworkInformation::reachabilityChanged, this,
            &NetworkInformationMonitor::update);
    connect(information_, &QNetworkInformation::transportMediumChanged, this,
            &NetworkInformationMonitor::update);
  }

  QStringList currentKinds() const override { return kinds_; }

 private:
  QStringList read() const {
    return connectionKinds(information_->reachability(), information_->transportMedium());
  }

  void update() {
    QStringList kinds = read();
    if (kinds == kinds_) return;
    kinds_ = std::move(kinds);
    Q_EMIT kindsChanged(kinds_);
  }

  QNetworkInformation* information_;
  QStringList kinds_;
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
  // Qt 6.4's default backend is NetworkManager alone; without it, take
  // any backend that can tell reachability.
  if (!QNetworkInformation::instance() && !QNetworkInformation::loadDefaultBackend())
    QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability);
  QNetworkInformation* information = QNetworkInformation::instance();
  if (!information) return false;
  registrar->setPlugin(std::make_unique<NetworkInformationMonitor>(information));
  return true;
}

}  // namespace kivo::engine
