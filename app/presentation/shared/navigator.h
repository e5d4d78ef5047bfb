#pragma once

// Pages and dialogs shown over the root view, and a way for C++ to wait
// until one of them is closed or replaced.

#include <QtQml/qqmlregistration.h>
#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QVariant>
#include <QVariantMap>

#include <coroutine>
#include <memory>
#include <vector>

class QQuickItem;

namespace kivo {

// Builds the view of QML file `url` in `host`: an item is put inside it,
// filling it; a Popup-based dialog is shown over its window once opened.
// When the view declares a `pageState` property, `viewState` is set there;
// either way `viewState` becomes owned by the view and dies with it (which is
// how a state object tells that its screen is still shown). `properties` are
// set by name before the view completes. Throws std::logic_error when the
// file cannot be built (a programming error).
QObject* createView(QQuickItem* host, const QUrl& url, QObject* viewState = nullptr,
                    const QVariantMap& properties = {});

class Navigator;

// One page or dialog opened by the navigator. It ends once, with a result
// (an invalid QVariant when there is none: closed by the user, replaced, or
// closed by the navigator).
class Route : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Routes are opened by the navigator.")
  Q_PROPERTY(bool dialog READ isDialog CONSTANT)

 public:
  bool isDialog() const { return dialog_; }
  bool isOpen() const { return !outcome_->done; }
  // The page item or the dialog; null once it is gone.
  QObject* view() const { return view_; }

  // Ends the route with `result`; the page or dialog goes away.
  Q_INVOKABLE void close(const QVariant& result = QVariant());

  // Waits until the route has ended and gives its result. Waiters resume from
  // the event loop, after the code that closed the route has returned.
  QCoro::Task<QVariant> closed() const;
  // The same wait without the result.
  QCoro::Task<void> ended() const;

 Q_SIGNALS:
  void finished(const QVariant& result);

 private Q_SLOTS:
  void onDialogClosed();

 private:
  friend class Navigator;
  struct Outcome {
    bool done = false;
    QVariant result;
    std::vector<std::coroutine_handle<>> waiters;
  };
  struct Awaiter {
    std::shared_ptr<Outcome> outcome;
    bool await_ready() const noexcept { return outcome->done; }
    void await_suspend(std::coroutine_handle<> waiter) { outcome->waiters.push_back(waiter); }
    QVariant await_resume() const { return outcome->result; }
  };
  static QCoro::Task<QVariant> wait(std::shared_ptr<Outcome> outcome);
  static QCoro::Task<void> waitEnd(std::shared_ptr<Outcome> outcome);

  Route(Navigator* navigator, bool dialog);
  void finish(const QVariant& result);

  QPointer<Navigator> navigator_;
  QPointer<QObject> view_;
  // What had keyboard focus when the page opened, and whether the keyboard
  // had put it there: it gets focus back when the page closes.
  QPointer<QQuickItem> returnFocus_;
  bool returnFocusVisible_ = false;
  bool dialog_;
  std::shared_ptr<Outcome> outcome_ = std::make_shared<Outcome>();
};

// Opens pages over the host item and dialogs over its window, each built as
// createView does; a view that declares a `route` property receives its
// route. A page fills the host and hides what is below it (the root view, the
// pages under it) until it closes; keyboard focus moves into the page, so
// keys and screen readers follow it, and returns to where it was when the
// page closes. The host should be an item of its own
// whose other content is the root view.
class Navigator : public QObject {
  Q_OBJECT
  Q_PROPERTY(int depth READ depth NOTIFY depthChanged)

 public:
  explicit Navigator(QQuickItem* host, QObject* parent = nullptr);
  ~Navigator() override;

  QQuickItem* host() const { return host_; }

  // Each of these throws std::logic_error when the QML file cannot be built
  // (a programming error).
  Route* push(const QUrl& page, QObject* viewState = nullptr, const QVariantMap& properties = {});
  // Puts a new page in the place of `route`, which ends without result.
  Route* replace(Route* route, const QUrl& page, QObject* viewState = nullptr,
                 const QVariantMap& properties = {});
  // Opens a Popup-based dialog; its own closing (escape, a button calling
  // close()) ends the route without result unless the route was closed first.
  Route* openDialog(const QUrl& dialog, QObject* viewState = nullptr,
                    const QVariantMap& properties = {});

  // Closes the topmost page or dialog.
  Q_INVOKABLE void pop(const QVariant& result = QVariant());
  // Closes every page and dialog.
  Q_INVOKABLE void closeAll();

  int depth() const { return static_cast<int>(routes_.size()); }
  Route* top() const { return routes_.isEmpty() ? nullptr : routes_.last(); }

 Q_SIGNALS:
  void depthChanged();

 private:
  friend class Route;
  Route* showPage(qsizetype index, const QUrl& page, QObject* viewState,
                  const QVariantMap& properties);
  void dismiss(Route* route, const QVariant& result);
  void updateVisibility();
  // Gives keyboard focus to the route's page when it shows.
  void focusPage(const Route& route);

  QPointer<QQuickItem> host_;
  QList<Route*> routes_;
  QList<QPointer<QQuickItem>> hidden_;
};

}  // namespace kivo
