// The application library kivo_school loads to time the real application:
// it loads the real app.so (named in KIVO_BENCH_PROBED_APP), runs its entry
// unchanged, and reports the first frame on screen that shows the sign-in
// screen or the student home. It only watches the application.

#include "bench_startup_common.h"

#include "kivo/engine/app_entry.h"
#include "kivo/engine/engine.h"

#include <QByteArray>
#include <QLibrary>
#include <QObject>
#include <QPointer>
#include <QQuickWindow>
#include <QString>

#include <cstdio>

namespace {

// Follows the root view's screen and arms the frame report once it is the
// sign-in screen ("welcome") or the student home ("student").
class FirstScreenWatch : public QObject {
  Q_OBJECT

 public:
  FirstScreenWatch(kivo::engine::Engine* engine, QObject* home)
      : QObject(engine), home_(home), frame_(new FirstFrameOnScreen(engine->view(), false)) {
    // The application's headers are not needed for one signal of its root view.
    connect(home, SIGNAL(screenChanged()), this, SLOT(follow()));
    follow();
  }

 public Q_SLOTS:
  void follow() {
    if (!home_ || done_) return;
    const QString screen = home_->property("screen").toString();
    if (screen != QLatin1String("welcome") && screen != QLatin1String("student")) return;
    done_ = true;
    std::printf("screen=%s\n", qPrintable(screen));
    std::fflush(stdout);
    frame_->arm();
  }

 private:
  QPointer<QObject> home_;
  FirstFrameOnScreen* frame_;  // a child of the view
  bool done_ = false;
};

}  // namespace

extern "C" KIVO_APP_ENTRY_EXPORT int kivo_app_entry(kivo::engine::Engine* engine) {
  const QString path = QString::fromLocal8Bit(qgetenv("KIVO_BENCH_PROBED_APP"));
  // Stays loaded for the life of the process, as the engine's own does.
  auto* library = new QLibrary(path);
  library->setLoadHints(QLibrary::ResolveAllSymbolsHint);
  const auto entry = reinterpret_cast<KivoAppEntryFunction>(library->resolve("kivo_app_entry"));
  if (!entry) {
    std::fprintf(stderr, "cannot load the application %s: %s\n", qPrintable(path),
                 qPrintable(library->errorString()));
    return 2;
  }
  const int outcome = entry(engine);
  if (outcome != 0) return outcome;
  QObject* home = engine->findChild<QObject*>(QStringLiteral("schoolHome"));
  if (!home) {
    std::fprintf(stderr, "the application has no object named schoolHome\n");
    return 3;
  }
  new FirstScreenWatch(engine, home);  // a child of the engine
  return 0;
}

#include "app_probe.moc"
