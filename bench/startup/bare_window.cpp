// A bare Qt Quick window with the Material style showing one text: the
// baseline that kivo_school's start is compared with. It reports its first
// frame on screen and runs until its window is closed.

#include "bench_startup_common.h"

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>

int main(int argc, char** argv) {
  QGuiApplication application(argc, argv);
  QQuickStyle::setStyle(QStringLiteral("Material"));
  QQmlEngine engine;
  QQuickWindow window;
  window.setTitle(QStringLiteral("曜禾学堂"));
  window.setGeometry(10, 10, 1280, 720);
  QQmlComponent component(&engine);
  component.setData(benchPageQml(), QUrl());
  auto* page = qobject_cast<QQuickItem*>(component.create());
  if (!page) return 2;
  page->setParentItem(window.contentItem());
  page->setSize(window.size());
  new FirstFrameOnScreen(&window, true);
  window.show();
  return application.exec();
}
