/*
 * Turns a failure into a text for the student and shows it in a snack bar in the window of the
 * page concerned. showSchoolError() gets the text from errorText(); showSnackBar() then finds the
 * page's item and its window's bar. The bar is created on first use and found again by its object
 * name.
 */
#include "presentation/shared/kivo_notices.h"

#include "domain/errors.h"
#include "presentation/shared/kivo_ui.h"

#include <QQmlComponent>
#include <QQmlEngine>

#include <QQuickWindow>

namespace kivo {

using namespace Qt::StringLiterals;

QString genericErrorText() { return u"暂时无法完成，请稍后重试。"_s; }

QString errorText(const std::exception& failure) {
  if (const auto* school = dynamic_cast<const SchoolException*>(&failure)) {
    return school->message();
  }
  return genericErrorText();
}

QString errorText(const std::exception_ptr& failure) {
  // An exception_ptr's type can only be examined by rethrowing it. A null pointer, or something
  // not derived from std::exception, ends at the generic text.
  try {
    if (failure) {
      std::rethrow_exception(failure);
    }
  } catch (const std::exception& e) {
    return errorText(e);
  } catch (...) {
  }
  return genericErrorText();
}

namespace {

// The item a screen object belongs to: the object itself, the first item
// among its owners, or the item a dialog (a popup, not an item) is shown over.
QQuickItem* itemOf(QObject* screen) {
  for (QObject* object = screen; object != nullptr; object = object->parent()) {
    if (auto* item = qobject_cast<QQuickItem*>(object)) {
      return item;
    }
    if (auto* shownOver = object->property("parent").value<QQuickItem*>()) {
      return shownOver;
    }
  }
  return nullptr;
}

// The page must be in a window, which showSnackBar() checks first.
QQuickItem* snackBarOf(QQuickItem* page) {
  static const QString name = u"kivoSnackBar"_s;
  QQuickItem* root = page->window()->contentItem();
  if (auto* bar = root->findChild<QQuickItem*>(name, Qt::FindDirectChildrenOnly)) {
    return bar;
  }
  QQmlEngine* engine = qmlEngine(page);
  if (engine == nullptr) {
    return nullptr;
  }
  QQmlComponent component(engine, kivoViewUrl(u"Kivo.School", u"SnackBar.qml"));
  // beginCreate() holds the bar back until completeCreate(), so it has its name and parents before
  // its set-up finishes.
  auto* bar = qobject_cast<QQuickItem*>(component.beginCreate(engine->rootContext()));
  if (bar == nullptr) {
    return nullptr;
  }
  bar->setObjectName(name);
  // The QObject parent owns the bar and lets findChild() find it; the parent item makes it
  // visible.
  bar->setParent(root);
  bar->setParentItem(root);
  component.completeCreate();
  return bar;
}

}  // namespace

void showSnackBar(QObject* screen, const QString& text) {
  QQuickItem* page = itemOf(screen);
  if (page == nullptr || page->window() == nullptr) {
    return;
  }
  if (QQuickItem* bar = snackBarOf(page)) {
    QMetaObject::invokeMethod(bar, "show", Q_ARG(QVariant, QVariant(text)));
  }
}

void showSchoolError(QObject* screen, const std::exception& failure) {
  showSnackBar(screen, errorText(failure));
}

void showSchoolError(QObject* screen, const std::exception_ptr& failure) {
  showSnackBar(screen, errorText(failure));
}

}  // namespace kivo
