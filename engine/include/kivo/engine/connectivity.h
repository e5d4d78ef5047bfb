#pragma once

#include "kivo/engine/export.h"

#include <QNetworkInformation>
#include <QObject>
#include <QStringList>

namespace kivo::engine {

class PluginRegistrar;

inline constexpr const char* connectivityPluginName = "connectivity";

// The kinds of connection the machine has now: "wifi", "ethernet",
// "mobile", "bluetooth", "other", or only "none". A hint, not a promise
// that the service can be reached.
class KIVO_ENGINE_EXPORT ConnectivityMonitor : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;

  virtual QStringList currentKinds() const = 0;

 Q_SIGNALS:
  // Sent only when the list differs from the previous one.
  void kindsChanged(const QStringList& kinds);
};

// The list for a reachability and transport medium as the system reports
// them. An unknown reachability reads as "other": the caller may try.
KIVO_ENGINE_EXPORT QStringList connectionKinds(QNetworkInformation::Reachability reachability,
                                               QNetworkInformation::TransportMedium medium);

// Registers a ConnectivityMonitor over QNetworkInformation and answers
// true. The system's backend is loaded when the monitor is first asked or
// connected to; without one the monitor reads "other" and never changes.
KIVO_ENGINE_EXPORT bool registerConnectivityPlugin(PluginRegistrar* registrar);

}  // namespace kivo::engine
