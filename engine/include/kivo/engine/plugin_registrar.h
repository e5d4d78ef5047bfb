#pragma once

#include "kivo/engine/export.h"

#include <QHash>
#include <QObject>
#include <QString>

#include <functional>
#include <map>
#include <memory>

class QEvent;
class QQuickWindow;

namespace kivo::engine {

class Engine;
class Messenger;

// Sees an event of the top-level window before the window does; answering
// true consumes it.
using WindowEventDelegate = std::function<bool(QEvent* event)>;

// The platform plug-ins registered with the engine, by name. The registry
// owns them until the engine ends.
class KIVO_ENGINE_EXPORT PluginRegistry : public QObject {
  Q_OBJECT

 public:
  explicit PluginRegistry(QObject* parent = nullptr);
  ~PluginRegistry() override;

  QObject* plugin(const QString& name) const;
  template <typename T>
  T* plugin(const QString& name) const {
    return qobject_cast<T*>(plugin(name));
  }

  // Replaces an earlier plug-in of the same name.
  void add(const QString& name, std::unique_ptr<QObject> plugin);

 Q_SIGNALS:
  void pluginAdded(const QString& name);

 private:
  std::map<QString, std::unique_ptr<QObject>> plugins_;
};

// What a plug-in's registration entry point receives: access to the engine
// for one plug-in name.
class KIVO_ENGINE_EXPORT PluginRegistrar {
 public:
  PluginRegistrar(Engine* engine, QString pluginName);

  const QString& pluginName() const { return name_; }
  Engine* engine() const { return engine_; }
  Messenger* messenger() const;
  QQuickWindow* view() const;

  // Hands the plug-in object to the engine's registry under this name.
  void setPlugin(std::unique_ptr<QObject> plugin);

  // Delegates are asked in the order they were added; the first that
  // consumes an event ends the round.
  int addWindowEventDelegate(WindowEventDelegate delegate);
  void removeWindowEventDelegate(int id);

 private:
  Engine* engine_;
  QString name_;
};

}  // namespace kivo::engine
