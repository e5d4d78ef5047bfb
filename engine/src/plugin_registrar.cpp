#include "kivo/engine/plugin_registrar.h"

#include "kivo/engine/engine.h"

namespace kivo::engine {

PluginRegistry::PluginRegistry(QObject* parent) : QObject(parent) {}

PluginRegistry::~PluginRegistry() = default;

QObject* PluginRegistry::plugin(const QString& name) const {
  const auto it = plugins_.find(name);
  return it == plugins_.end() ? nullptr : it->second.get();
}

void PluginRegistry::add(const QString& name, std::unique_ptr<QObject> plugin) {
  plugins_[name] = std::move(plugin);
  Q_EMIT pluginAdded(name);
}

PluginRegistrar::PluginRegistrar(Engine* engine, QString pluginName)
    : engine_(engine), name_(std::move(pluginName)) {}

Messenger* PluginRegistrar::messenger() const { return engine_->messenger(); }

QQuickWindow* PluginRegistrar::view() const { return engine_->view(); }

void PluginRegistrar::setPlugin(std::unique_ptr<QObject> plugin) {
  engine_->plugins()->add(name_, std::move(plugin));
}

int PluginRegistrar::addWindowEventDelegate(WindowEventDelegate delegate) {
  return engine_->addWindowEventDelegate(std::move(delegate));
}

void PluginRegistrar::removeWindowEventDelegate(int id) { engine_->removeWindowEventDelegate(id); }

}  // namespace kivo::engine
