#pragma once

// The root view: shows the spinner page while the session is restored, the
// notice with retry when the restore failed, the sign-in screen when nobody
// (or a parent) is signed in, and the student home keyed by the student id.

#include "presentation/container/school_providers.h"
#include "presentation/home/student_home.h"

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <memory>

class QQuickItem;

namespace kivo {

class Navigator;

class SchoolHomeState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Created by the application object.")
  Q_PROPERTY(QString screen READ screen NOTIFY screenChanged)
  Q_PROPERTY(QString failureText READ failureText NOTIFY screenChanged)
  Q_PROPERTY(QString subjectId READ subjectId NOTIFY screenChanged)

 public:
  // `host` receives the root view's screens; `navigator` opens pages and
  // dialogs over it.
  // `homeServices` go to every student home it shows.
  // `startSpinnerDelay`: the spinner page of the restore at start is built
  // only once the restore has taken that long (on the container's clock),
  // for a window that stays hidden meanwhile; the screen reads "loading"
  // from the start all the same.
  SchoolHomeState(ServiceContainer& container, Navigator& navigator, QQuickItem& host,
                  QObject* parent = nullptr, StudentHomeServices homeServices = {},
                  std::chrono::milliseconds startSpinnerDelay = {});
  ~SchoolHomeState() override;

  // "loading", "failure", "welcome" or "student".
  QString screen() const { return screen_; }
  QString failureText() const { return failureText_; }
  QString subjectId() const { return subjectId_; }
  QObject* view() const { return view_; }

  StudentHomeState* studentHome() const;

  // Restores the session again; the notice stays until that ends.
  Q_INVOKABLE void retry();

 Q_SIGNALS:
  void screenChanged();

 private:
  void follow();
  void show(const QString& screen, const QString& subjectId = {},
            const std::optional<SchoolSession>& session = std::nullopt);

  ServiceContainer& container_;
  Navigator& navigator_;
  QPointer<QQuickItem> host_;
  Subscription<std::optional<SchoolSession>> session_;
  QString screen_;
  QString failureText_;
  QString subjectId_;
  QPointer<QObject> view_;
  StudentHomeServices homeServices_;
  std::chrono::milliseconds startSpinnerDelay_;
  std::unique_ptr<Clock::Timer> startSpinner_;
};

}  // namespace kivo
