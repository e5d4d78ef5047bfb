// The application library kivo_school loads in the start benchmark: the same
// Material page as the bare window; it reports the first frame on screen and
// closes the window, which ends the program.

#include "bench_startup_common.h"

#include "kivo/engine/app_entry.h"
#include "kivo/engine/engine.h"

#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>

extern "C" KIVO_APP_ENTRY_EXPORT int kivo_app_entry(kivo::engine::Engine* engine) {
  QQuickStyle::setStyle(QStringLiteral("Material"));
  QQmlComponent component(engine->qmlEngine());
  component.setData(benchPageQml(), QUrl());
  auto* page = qobject_cast<QQuickItem*>(component.create());
  if (!page) return 2;
  engine->setRootItem(page);
  QQuickWindow* view = engine->view();
  // Frames drawn while hidden do not count: the first one on screen does.
  QObject::connect(
      view, &QQuickWindow::frameSwapped, page,
      [view] {
        if (!view->isVisible()) return;
        printFirstFrame();
        view->close();
      },
      Qt::QueuedConnection);
  return 0;
}
