#include "entry/kivo_school_app.h"

#include "container/platform_components.h"
#include "container/service_container.h"
#include "data/school_repository.h"
#include "data/temporary_files.h"
#include "presentation/container/school_providers.h"
#include "presentation/root/app_study_pages.h"
#include "presentation/root/first_screen_wait.h"
#include "presentation/root/school_home.h"
#include "presentation/shared/kivo_ui.h"
#include "presentation/shared/navigator.h"
#include "presentation/video/study_video_native.h"

#include "kivo/engine/connectivity.h"
#include "kivo/engine/engine.h"
#include "kivo/engine/plugin_registrar.h"
#include "kivo/engine/speech.h"
#include "kivo/engine/video_player.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTranslator>

#include <stdexcept>

namespace kivo {

namespace {

using namespace Qt::StringLiterals;

QQuickItem* childNamed(QQuickItem* root, const QString& name) {
  auto* item = root->findChild<QQuickItem*>(name);
  if (item == nullptr) {
    throw std::logic_error("the application view lacks " + name.toStdString());
  }
  return item;
}

// The shell's connectivity monitor, looked up when first subscribed to: the
// shell registers its plug-ins after the application entry has run.
class EngineConnectivityFeed final : public ConnectivityFeed {
 public:
  explicit EngineConnectivityFeed(engine::Engine& engine) : engine_(&engine) {}

  std::unique_ptr<QObject> subscribe(std::function<void(const QStringList&)> onChange) override {
    auto* monitor = engine_ ? engine_->plugins()->plugin<engine::ConnectivityMonitor>(
                                  QString::fromLatin1(engine::connectivityPluginName))
                            : nullptr;
    if (monitor == nullptr) {
      return nullptr;
    }
    auto receiver = std::make_unique<QObject>();
    QObject::connect(
        monitor, &engine::ConnectivityMonitor::kindsChanged, receiver.get(),
        [onChange = std::move(onChange)](const QStringList& kinds) { onChange(kinds); });
    return receiver;
  }

 private:
  QPointer<engine::Engine> engine_;
};

// A reader over the shell's speech plug-in.
class EngineSpeechReader final : public SpeechReader {
 public:
  explicit EngineSpeechReader(std::unique_ptr<engine::SpeechEngine> engine)
      : engine_(std::move(engine)) {}

  QCoro::Task<bool> setLanguage(QString code) override {
    return engine_->setLanguage(std::move(code));
  }
  void speak(const QString& text) override { engine_->speak(text); }
  void pause() override { engine_->pause(); }
  void stop() override { engine_->stop(); }

 private:
  std::unique_ptr<engine::SpeechEngine> engine_;
};

// Looked up when a page asks for a reader: the shell registers its plug-ins
// after the application entry has run.
std::function<std::unique_ptr<SpeechReader>()> engineSpeech(engine::Engine& engine) {
  return [engine = QPointer<engine::Engine>(&engine)]() -> std::unique_ptr<SpeechReader> {
    auto* plugin = engine ? engine->plugins()->plugin<engine::SpeechPlugin>(
                                QString::fromLatin1(engine::speechPluginName))
                          : nullptr;
    std::unique_ptr<engine::SpeechEngine> reader = plugin ? plugin->createEngine() : nullptr;
    if (!reader) {
      return nullptr;
    }
    return std::make_unique<EngineSpeechReader>(std::move(reader));
  };
}

// Players from the shell's video player plug-in, looked up on each use: the
// shell registers its plug-ins after the application entry has run.
VideoPlayerFactory engineVideoPlayers(engine::Engine& engine) {
  return pluginVideoPlayers([engine = QPointer<engine::Engine>(&engine)] {
    return engine ? engine->plugins()->plugin<engine::VideoPlayerPlugin>(
                        QString::fromLatin1(engine::videoPlayerPluginName))
                  : nullptr;
  });
}

}  // namespace

KivoSchoolApp::KivoSchoolApp(engine::Engine& engine) : QObject(&engine) {
  const QLocale chinese(QLocale::Chinese, QLocale::China);
  QLocale::setDefault(chinese);
  translator_ = std::make_unique<QTranslator>();
  if (translator_->load(chinese, u"qtbase"_s, u"_"_s,
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    QCoreApplication::installTranslator(translator_.get());
  }

  container_ = std::make_unique<ServiceContainer>();
  PlatformComponents& platform = container_->platform();
  registerPlatformComponents(platform, engineVideoPlayers(engine));
  platform.messenger = [engine = QPointer<engine::Engine>(&engine)]() -> engine::Messenger* {
    return engine ? engine->messenger() : nullptr;
  };
  // Decrypted videos and downloads a crash left behind, in the temporary
  // folder and in the app's own one that stands in for it when it is
  // missing; only one instance runs at a time.
  if (platform.directories) {
    removeLeftoverTemporaryFiles(*platform.directories);
  }
  platform.connectivity = std::make_shared<EngineConnectivityFeed>(engine);
  platform.speech = engineSpeech(engine);
  // While the service checks a stored session, the student home's QML is
  // compiled on the engine's loader thread, so the home is only built, not
  // also compiled, once the answer is in. A start with no stored session
  // leaves it alone.
  if (auto remote = std::dynamic_pointer_cast<RemoteSchoolRepository>(
          container_->read(schoolRepositoryProvider))) {
    remote->setOnStoredSessionCheck([this, qml = QPointer<QQmlEngine>(engine.qmlEngine())] {
      if (qml && !homeType_) {
        homeType_ = std::make_unique<QQmlComponent>(
            qml, kivoViewUrl(u"Kivo.School.Home", u"StudentHome.qml"), QQmlComponent::Asynchronous);
      }
    });
  }
  // The stored session is read before the view is built: the keyring
  // answers on its own thread meanwhile.
  static_cast<void>(container_->read(sessionProvider));

  QQmlEngine& qml = *engine.qmlEngine();
  setUpKivoUi(qml);
  if (QQuickWindow* window = engine.view()) {
    window->setTitle(u"曜禾学堂"_s);
  }

  QQmlComponent component(&qml, kivoViewUrl(u"Kivo.School.Root", u"KivoSchoolApp.qml"));
  auto* root = qobject_cast<QQuickItem*>(component.create());
  if (root == nullptr) {
    throw std::logic_error("the application view cannot be built: " +
                           component.errorString().toStdString());
  }
  engine.setRootItem(root);

  navigator_ = std::make_unique<Navigator>(childNamed(root, u"pagesHost"_s));
  StudentHomeServices homeServices;
  homeServices.pages = std::make_shared<AppStudyPages>(*container_, *navigator_);
  // While the first frame waits for the first real screen, the spinner
  // page is not built: it would never be seen unless the wait runs out.
  home_ = new SchoolHomeState(*container_, *navigator_, *childNamed(root, u"homeHost"_s), this,
                              homeServices, FirstScreenWait::kLimit);
  home_->setObjectName(u"schoolHome"_s);

  // The window opens on the first real screen when the session is restored
  // quickly, as it nearly always is.
  engine.deferFirstFrame();
  firstScreen_ = std::make_unique<FirstScreenWait>(container_->clock(), FirstScreenWait::kLimit,
                                                   [engine = QPointer<engine::Engine>(&engine)] {
                                                     if (engine) engine->allowFirstFrame();
                                                   });
  const auto follow = [this] {
    const bool settled = home_->screen() != u"loading"_s;
    if (firstScreen_) firstScreen_->follow(settled);
    // The compiled type stays in the engine's cache as long as a view of
    // it lives.
    if (settled) homeType_.reset();
  };
  connect(home_, &SchoolHomeState::screenChanged, this, follow);
  follow();
}

KivoSchoolApp::~KivoSchoolApp() {
  // The screens go before the services they use.
  firstScreen_.reset();
  homeType_.reset();
  delete home_;
  navigator_.reset();
  container_.reset();
  if (translator_) {
    QCoreApplication::removeTranslator(translator_.get());
  }
}

}  // namespace kivo
