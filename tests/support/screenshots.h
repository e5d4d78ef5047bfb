#pragma once

// What the screenshot tools share: the folder they write into, given on the
// command line, and one way to save a view once its transitions settle.

#include "domain/school.h"

#include <QDir>
#include <QQuickView>
#include <QString>
#include <QTest>

#include <utility>
#include <vector>

namespace kivo::test {

// The folder named by the tool's only argument, created if needed.
inline QString screenshotFolder(int argc, char** argv, const char* tool) {
  if (argc != 2) {
    qFatal("usage: %s <folder>", tool);
  }
  const QString folder = QString::fromLocal8Bit(argv[1]);
  QDir().mkpath(folder);
  return folder;
}

// Saves `view` as `folder`/`name`.png after `settleMs` of event loop.
inline void saveScreenshot(QQuickView& view, const QString& folder, const QString& name,
                           int settleMs = 300) {
  QTest::qWait(settleMs);
  const QString path = QDir(folder).filePath(name + QStringLiteral(".png"));
  if (!view.grabWindow().save(path)) {
    qFatal("cannot write %s", qPrintable(path));
  }
}

// A catalogue node for fixtures.
inline CatalogNode catalogNode(const QString& id, CatalogKind kind, const QString& label,
                               std::vector<CatalogNode> children = {}) {
  CatalogNode result;
  result.id = id;
  result.kind = kind;
  result.label = label;
  result.children = std::move(children);
  return result;
}

}  // namespace kivo::test
