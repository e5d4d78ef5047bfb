#pragma once

// The application's content (the root view in KivoSchoolApp.qml, the
// service container, the navigator) in an offscreen window, assembled as the
// application object assembles it, over the local school service.

#include "container/platform_components.h"
#include "presentation/container/school_providers.h"
#include "presentation/root/school_home.h"
#include "presentation/shared/kivo_ui.h"
#include "presentation/shared/navigator.h"
#include "support/devservice_process.h"
#include "support/fakes.h"
#include "support/manual_clock.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSslCertificate>

#include <functional>
#include <memory>

namespace kivo::test {

template <typename T>
T* findState(QObject* root) {
  const auto found = root->findChildren<T*>();
  return found.isEmpty() ? nullptr : found.first();
}

// The application's content in an offscreen window, over the local service.
struct App {
  explicit App(const DevService& service) {
    components.secretStore = secrets;
    components.directories = directories;
    components.endpoint =
        ServiceEndpoint{service.baseUrl(), QSslCertificate::fromPath(DevService::caFile())};
    setUpKivoUi(engine);
    QQmlComponent component(&engine, kivoViewUrl(u"Kivo.School.Root", u"KivoSchoolApp.qml"));
    root.reset(qobject_cast<QQuickItem*>(component.create()));
    window.resize(1280, 720);
    root->setParentItem(window.contentItem());
    root->setSize(QSizeF(1280, 720));
    window.show();
    start();
  }
  ~App() {
    home.reset();
    navigator.reset();
    container.reset();
    root.reset();
  }

  void start() {
    home.reset();
    navigator.reset();
    container = std::make_unique<ServiceContainer>(containerClock);
    container->platform() = components;
    navigator =
        std::make_unique<Navigator>(root->findChild<QQuickItem*>(QStringLiteral("pagesHost")));
    home = std::make_unique<SchoolHomeState>(
        *container, *navigator, *root->findChild<QQuickItem*>(QStringLiteral("homeHost")), nullptr,
        homeServices ? homeServices(*this) : StudentHomeServices{});
  }

  // The student home's services, made anew with the container; empty: none.
  std::function<StudentHomeServices(App&)> homeServices;

  std::shared_ptr<ManualClock> containerClock = std::make_shared<ManualClock>();
  std::shared_ptr<MemorySecretStore> secrets = std::make_shared<MemorySecretStore>();
  std::shared_ptr<TempDirectories> directories = std::make_shared<TempDirectories>();
  QQmlEngine engine;
  QQuickWindow window;
  std::unique_ptr<QQuickItem> root;
  PlatformComponents components;
  std::unique_ptr<ServiceContainer> container;
  std::unique_ptr<Navigator> navigator;
  std::unique_ptr<SchoolHomeState> home;
};

}  // namespace kivo::test
