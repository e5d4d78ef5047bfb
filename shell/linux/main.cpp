#include "kivo/engine/start_settings.h"
#include "linux/collect_arguments.h"
#include "linux/lumo_window.h"
#include "linux/quit_signals.h"
#include "linux/single_instance.h"

#include <QGuiApplication>

int main(int argc, char** argv) {
  // Taken before Qt removes its own options from argv: the application
  // receives the command line as it was given.
  auto arguments = kivo::shell::collectArguments(argc, argv);

  QGuiApplication application(argc, argv);
  QGuiApplication::setQuitOnLastWindowClosed(false);

  // A second start brings the running window to the front and leaves.
  const auto instance =
      kivo::shell::SingleInstance::claim(kivo::shell::SingleInstance::defaultFolder());
  if (!instance) return 0;

  kivo::shell::LumoWindow window(
      kivo::engine::StartSettings::fromDataFolder(QStringLiteral("data"), std::move(arguments)));
  // A logout, Ctrl+C or a closed terminal quits as closing the window does
  // (one during the start quits once the event loop runs).
  const auto quitSignals = kivo::shell::QuitSignals::install([&window] { window.quit(); });
  if (!window.open(QStringLiteral("曜禾学堂"), QPoint(10, 10), QSize(1280, 720))) return 1;
  window.setQuitWhenClosed(true);
  QObject::connect(instance.get(), &kivo::shell::SingleInstance::activationRequested, &window,
                   &kivo::shell::LumoWindow::bringToFront);
  return application.exec();
}
