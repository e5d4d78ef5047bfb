#include "kivo/engine/view_controller.h"

#include "kivo/engine/app_entry.h"
#include "kivo/engine/engine.h"

#include <QLibrary>
#include <QQuickWindow>
#include <QScreen>

#include <cmath>
#include <cstdio>
#include <exception>

namespace kivo::engine {

namespace {

void report(const QString& reason) { std::fprintf(stderr, "%s\n", qUtf8Printable(reason)); }

}  // namespace

std::unique_ptr<ViewController> ViewController::create(int width, int height,
                                                       const StartSettings& settings) {
  std::unique_ptr<ViewController> controller(new ViewController);
  controller->view_ = std::make_unique<QQuickWindow>();
  QQuickWindow* view = controller->view_.get();
  const qreal ratio = view->screen() ? view->screen()->devicePixelRatio() : 1.0;
  view->resize(qRound(width / ratio), qRound(height / ratio));
  controller->engine_ = std::make_unique<Engine>(settings, view);

  const QString libraryPath = StartSettings::resolvePath(settings.applicationLibraryPath);
  const QString entryName =
      settings.entryPoint.isEmpty() ? QString::fromLatin1(defaultEntryPoint) : settings.entryPoint;
  int outcome = -1;
  controller->library_ = std::make_unique<QLibrary>(libraryPath);
  // Resolve everything now, so a library with a missing dependency fails
  // here rather than in the middle of a run.
  controller->library_->setLoadHints(QLibrary::ResolveAllSymbolsHint);
  if (!controller->library_->load()) {
    report(controller->library_->errorString());
  } else if (auto entry = reinterpret_cast<KivoAppEntryFunction>(
                 controller->library_->resolve(qPrintable(entryName)));
             !entry) {
    report(libraryPath + u" has no entry " + entryName);
  } else {
    try {
      outcome = entry(controller->engine_.get());
      if (outcome != 0) report(u"The application entry answered " + QString::number(outcome));
    } catch (const std::exception& e) {
      report(u"The application entry failed: " + QString::fromUtf8(e.what()));
    } catch (...) {
      report(QStringLiteral("The application entry failed."));
    }
  }
  if (outcome != 0) {
    report(QStringLiteral("Failed to create view controller."));
    return nullptr;
  }
  return controller;
}

ViewController::~ViewController() {
  // The engine goes before the view it draws into. The library stays
  // mapped: code and types it registered may still be referenced by Qt
  // until the process ends.
  engine_.reset();
  view_.reset();
}

}  // namespace kivo::engine
