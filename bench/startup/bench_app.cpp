// The application library kivo_school loads in the start benchmark to show
// the same Material page as the bare window: what the program itself costs
// without the application. It reports the first frame on screen; the
// program runs until its window is closed.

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
  new FirstFrameOnScreen(engine->view(), true);
  return 0;
}
