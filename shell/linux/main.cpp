#include "kivo/engine/start_settings.h"
#include "linux/collect_arguments.h"
#include "linux/lumo_window.h"

#include <QGuiApplication>

int main(int argc, char** argv) {
  // Taken before Qt removes its own options from argv: the application
  // receives the command line as it was given.
  auto arguments = kivo::shell::collectArguments(argc, argv);

  QGuiApplication application(argc, argv);
  QGuiApplication::setQuitOnLastWindowClosed(false);

  kivo::shell::LumoWindow window(
      kivo::engine::StartSettings::fromDataFolder(QStringLiteral("data"), std::move(arguments)));
  if (!window.open(QStringLiteral("曜禾学堂"), QPoint(10, 10), QSize(1280, 720))) return 1;
  window.setQuitWhenClosed(true);
  return application.exec();
}
