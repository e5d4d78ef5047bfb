/*
 * Builds QML views inside a host item and keeps the open ones as a stack of routes, the last being
 * the top. push(), replace() and openDialog() build a view and enter its route in routes_. Closing
 * goes through close() to dismiss(), which takes the route off the stack, retires its view,
 * restores visibility and focus, and calls finish() to publish the result and wake the waiters.
 * Waiters share the Outcome with the route, so they can read the result after the route is
 * deleted.
 */
#include "presentation/shared/navigator.h"

#include "async/resume_later.h"

#include <QCoreApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickWindow>

#include <memory>
#include <stdexcept>
#include <utility>

namespace kivo {

using namespace Qt::StringLiterals;

namespace {

bool hasProperty(const QObject* object, const char* name) {
  return object->metaObject()->indexOfProperty(name) >= 0;
}

}  // namespace

Route::Route(Navigator* navigator, bool dialog)
    : QObject(navigator), navigator_(navigator), dialog_(dialog) {}

void Route::close(const QVariant& result) {
  if (outcome_->done) {
    return;
  }
  if (navigator_) {
    navigator_->dismiss(this, result);
  } else {
    finish(result);
  }
}

QCoro::Task<QVariant> Route::closed() const { return wait(outcome_); }

QCoro::Task<void> Route::ended() const { return waitEnd(outcome_); }

QCoro::Task<void> Route::waitEnd(std::shared_ptr<Outcome> outcome) {
  Awaiter awaiter{std::move(outcome)};
  co_await awaiter;
}

// Static and given the Outcome by value: the coroutine frame holds its own share and no pointer to
// the route, which may be gone when the waiter resumes. If the route has already ended, the result
// comes back without suspending.
QCoro::Task<QVariant> Route::wait(std::shared_ptr<Outcome> outcome) {
  Awaiter awaiter{std::move(outcome)};
  co_return co_await awaiter;
}

void Route::onDialogClosed() { close(); }

void Route::finish(const QVariant& result) {
  // Set first, so that a close() called from a finished handler returns at once and a wait started
  // there does not join a list already taken.
  outcome_->done = true;
  outcome_->result = result;
  const auto waiters = std::exchange(outcome_->waiters, {});
  Q_EMIT finished(result);
  resumeLater(waiters);
  deleteLater();
}

Navigator::Navigator(QQuickItem* host, QObject* parent) : QObject(parent), host_(host) {}

Navigator::~Navigator() {
  // Finished without dismiss(): the views belong to the host and are left to it, while waiters
  // still get an invalid result.
  for (Route* route : std::exchange(routes_, {})) {
    route->finish(QVariant());
  }
}

namespace {

QObject* buildView(QQuickItem* host, const QUrl& url, QObject* viewState,
                   const QVariantMap& properties, Route* route) {
  QQmlEngine* engine = host != nullptr ? qmlEngine(host) : nullptr;
  if (engine == nullptr) {
    throw std::logic_error("views are built in an item of a QML engine");
  }
  QQmlComponent component(engine, url);
  QObject* view = component.isReady() ? component.beginCreate(engine->rootContext()) : nullptr;
  if (view == nullptr) {
    const QString reason = u"cannot create "_s + url.toString() + u": "_s + component.errorString();
    throw std::logic_error(reason.toStdString());
  }
  QVariantMap initial = properties;
  if (viewState != nullptr && hasProperty(view, "pageState")) {
    initial.insert(u"pageState"_s, QVariant::fromValue(viewState));
  }
  if (route != nullptr && hasProperty(view, "route")) {
    initial.insert(u"route"_s, QVariant::fromValue(route));
  }
  // Set between beginCreate() and completeCreate(), so that bindings and Component.onCompleted
  // already see these values.
  component.setInitialProperties(view, initial);
  if (viewState != nullptr) {
    // Ownership passes only after the last throw: when the view cannot be created, viewState still
    // belongs to the caller.
    viewState->setParent(view);
  }
  auto* item = qobject_cast<QQuickItem*>(view);
  if (item != nullptr) {
    item->setParentItem(host);
  } else {
    view->setProperty("parent", QVariant::fromValue(host));
  }
  view->setParent(host);
  component.completeCreate();
  if (item != nullptr) {
    QQmlProperty(item, u"anchors.fill"_s).write(QVariant::fromValue(host));
  }
  return view;
}

}  // namespace

QObject* createView(QQuickItem* host, const QUrl& url, QObject* viewState,
                    const QVariantMap& properties) {
  return buildView(host, url, viewState, properties, nullptr);
}

void Navigator::focusPage(const Route& route) {
  // Focus left on the page below would sit on a hidden item: keys would
  // reach nothing and a screen reader would stay on the old page.
  if (auto* item = qobject_cast<QQuickItem*>(route.view_.data()); item && item->isVisible()) {
    item->forceActiveFocus(Qt::OtherFocusReason);
  }
}

Route* Navigator::showPage(qsizetype index, const QUrl& page, QObject* viewState,
                           const QVariantMap& properties) {
  auto route = std::unique_ptr<Route>(new Route(this, false));
  QQuickWindow* window = host_ ? host_->window() : nullptr;
  // Read before the view is built, since building it and hiding the page below can move focus. The
  // window's content item has focus when no control does, so it is not worth returning to.
  if (QQuickItem* focused = window ? window->activeFocusItem() : nullptr;
      focused != nullptr && focused != window->contentItem()) {
    route->returnFocus_ = focused;
    route->returnFocusVisible_ = focused->property("visualFocus").toBool();
  }
  // If this throws, the unique_ptr deletes the route, which is not in routes_ yet.
  route->view_ = buildView(host_, page, viewState, properties, route.get());
  routes_.insert(index, route.get());
  updateVisibility();
  focusPage(*route);
  Q_EMIT depthChanged();
  return route.release();
}

Route* Navigator::push(const QUrl& page, QObject* viewState, const QVariantMap& properties) {
  return showPage(routes_.size(), page, viewState, properties);
}

Route* Navigator::replace(Route* route, const QUrl& page, QObject* viewState,
                          const QVariantMap& properties) {
  const qsizetype index = routes_.indexOf(route);
  if (index < 0) {
    throw std::logic_error("replace: the route is not open");
  }
  // The new page goes in just below the old one: with [A, B], replacing B at index 1 gives [A,
  // next, B]. B stays on top and next stays hidden until dismiss() leaves [A, next].
  Route* next = showPage(index, page, viewState, properties);
  // The replacement returns focus where the page it replaces would have.
  next->returnFocus_ = std::exchange(route->returnFocus_, nullptr);
  next->returnFocusVisible_ = route->returnFocusVisible_;
  dismiss(route, QVariant());
  // It showed under the page it replaces, so it takes focus only now.
  focusPage(*next);
  return next;
}

Route* Navigator::openDialog(const QUrl& dialog, QObject* viewState,
                             const QVariantMap& properties) {
  auto route = std::unique_ptr<Route>(new Route(this, true));
  QObject* view = buildView(host_, dialog, viewState, properties, route.get());
  // A dialog ends its route when it closes itself, and goes once its closing
  // transition is over.
  QObject::connect(view, SIGNAL(closed()), route.get(), SLOT(onDialogClosed()));
  QObject::connect(view, SIGNAL(closed()), view, SLOT(deleteLater()));
  route->view_ = view;
  routes_.append(route.get());
  Q_EMIT depthChanged();
  QMetaObject::invokeMethod(view, "open");
  return route.release();
}

void Navigator::pop(const QVariant& result) {
  if (Route* route = top()) {
    route->close(result);
  }
}

void Navigator::closeAll() {
  // top() is read again on each turn because finished handlers may change the list too; a route
  // opened by one is closed as well.
  while (Route* route = top()) {
    route->close();
  }
}

void Navigator::dismiss(Route* route, const QVariant& result) {
  routes_.removeOne(route);
  if (QObject* view = route->view_) {
    if (route->dialog_) {
      // A visible dialog is deleted by the closed() connection made in openDialog(). One that is
      // not visible has no closing to wait for, so it is deleted here.
      if (view->property("visible").toBool()) {
        QMetaObject::invokeMethod(view, "close");
      } else {
        view->deleteLater();
      }
    } else {
      auto* item = static_cast<QQuickItem*>(view);
      // updateVisibility() makes everything in hidden_ visible again, so a closing page has to
      // leave that list first.
      hidden_.removeAll(item);
      item->setVisible(false);
      item->setEnabled(false);
      view->deleteLater();
    }
  }
  // Comes before the focus step: until this call the control that gets focus back may still be
  // hidden, and isVisible() would be false.
  updateVisibility();
  // Back to the control that opened the page, with its ring if the keyboard
  // had put focus there; a page replaced by another hands focus to that one.
  if (!route->dialog_ && route->returnFocus_ && route->returnFocus_->isVisible() &&
      route->returnFocus_->isEnabled()) {
    route->returnFocus_->forceActiveFocus(route->returnFocusVisible_ ? Qt::TabFocusReason
                                                                     : Qt::OtherFocusReason);
  }
  Q_EMIT depthChanged();
  route->finish(result);
}

void Navigator::updateVisibility() {
  for (const QPointer<QQuickItem>& item : std::exchange(hidden_, {})) {
    if (item) {
      item->setVisible(true);
    }
  }
  QQuickItem* topPage = nullptr;
  // Dialogs are skipped, so the page under one stays visible: for [A, dialog] the top page is A.
  // With only dialogs open there is no top page, and what was restored above stays shown.
  for (auto it = routes_.crbegin(); it != routes_.crend() && topPage == nullptr; ++it) {
    if (!(*it)->dialog_) {
      topPage = qobject_cast<QQuickItem*>((*it)->view_);
    }
  }
  if (topPage == nullptr || !host_) {
    return;
  }
  // Only the top page shows: what is below it neither draws nor takes input.
  for (QQuickItem* child : host_->childItems()) {
    // Children that are already invisible are not recorded, so an item hidden for its own reasons
    // is not shown when the page closes.
    if (child != topPage && child->isVisible()) {
      child->setVisible(false);
      hidden_.append(child);
    }
  }
}

}  // namespace kivo
