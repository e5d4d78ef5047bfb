// A small application library for the engine and program tests: it exports
// the application entry, shows one text, answers on the channel
// "kivo_test/echo" and, when asked through its arguments, reports what the
// host did to stdout and closes the window. With "--play-video CLIP" it plays
// a private copy of CLIP in the temporary folder, as the app plays a cached
// lesson, and deletes that copy when the host ends it.

#include "kivo/engine/app_entry.h"
#include "kivo/engine/engine.h"
#include "kivo/engine/method_channel.h"
#include "kivo/engine/plugin_registrar.h"
#include "kivo/engine/video_player.h"

#include <QCborArray>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>
#include <QUuid>

#include <QCoro/QCoroTask>

#include <cstdio>
#include <memory>
#include <optional>
#include <stdexcept>

namespace {

using kivo::engine::Engine;
using kivo::engine::MethodCall;
using kivo::engine::MethodChannel;
using kivo::engine::MethodReply;
using kivo::engine::MethodResult;

// Flushes after each line: stdout is block-buffered when it is a pipe, so a test reading it would
// otherwise see nothing until the buffer fills or the program exits.
void print(const QString& line) {
  std::printf("%s\n", line.toUtf8().constData());
  std::fflush(stdout);
}

QStringList argumentList(const Engine& engine) {
  QStringList list;
  for (const std::string& argument : engine.entryArguments())
    list.append(QString::fromStdString(argument));
  return list;
}

// NotImplemented leaves the switch for the final return, which also serves any value outside the
// enumeration. With no default label, a compiler can warn when a new kind is added.
QString kindName(MethodResult::Kind kind) {
  switch (kind) {
    case MethodResult::Kind::Success:
      return QStringLiteral("success");
    case MethodResult::Kind::Error:
      return QStringLiteral("error");
    case MethodResult::Kind::NotImplemented:
      break;
  }
  return QStringLiteral("not_implemented");
}

// Lives as long as the root item.
class TestApp : public QObject {
 public:
  // Runs inside the application entry, before the window is shown, so both connections are in
  // place for the first visibleChanged. Only plug-ins announced after this point reach plugins_.
  TestApp(Engine* engine, QStringList arguments)
      : engine_(engine),
        arguments_(std::move(arguments)),
        echo_(engine->messenger(), QStringLiteral("kivo_test/echo")),
        videoWindow_(engine->messenger(), QStringLiteral("kivo/video_window")) {
    // "echo" hands its arguments back unchanged. "arguments" answers with the start arguments as a
    // CBOR array, which lets a caller check that they crossed the library boundary intact.
    echo_.setMethodCallHandler([this](const MethodCall& call, const MethodReply& reply) {
      if (call.method == u"echo")
        reply.success(call.arguments);
      else if (call.method == u"arguments")
        reply.success(QCborArray::fromStringList(arguments_));
      else
        reply.notImplemented();
    });
    connect(engine->plugins(), &kivo::engine::PluginRegistry::pluginAdded, this,
            [this](const QString& name) { plugins_.append(name); });
    connect(engine->view(), &QWindow::visibleChanged, this, [this](bool visible) {
      if (visible) shown();
    });
  }

  // The host's teardown: the player lets go of the copy, which is deleted.
  ~TestApp() override {
    // video_ is set only once a copy exists, so without one there is nothing to delete and no
    // "closed" line. The line is printed last: whoever reads it knows that the removal has already
    // been tried.
    if (video_.isEmpty()) return;
    player_.reset();
    QFile::remove(video_);
    print(QStringLiteral("closed"));
  }

 private:
  bool has(const char* flag) const { return arguments_.contains(QString::fromLatin1(flag)); }

  // Runs each time the window turns visible. The two video window flags return early, so
  // "--close-when-shown" and "--play-video" have no effect beside them.
  void shown() {
    QQuickWindow* view = engine_->view();
    print(u"shown title=" + view->title() + u" size=" + QString::number(view->width()) + u'x' +
          QString::number(view->height()) + u" plugins=" + plugins_.join(u','));
    if (has("--probe-video-window")) {
      // Closes the window only from the answer, so the result is printed before the host begins to
      // shut down.
      videoWindow_.invokeMethod(QStringLiteral("compact"), {}, [this](const MethodResult& result) {
        print(u"video_window=" + kindName(result.kind()));
        engine_->view()->close();
      });
      return;
    }
    if (has("--cycle-video-window")) {
      cycleVideoWindow();
      return;
    }
    if (has("--close-when-shown")) view->close();
    if (has("--play-video")) playVideo();
  }

  // "compact", four seconds in the compact window, "restore": each answer
  // printed, so a host test can watch the window between the calls.
  void cycleVideoWindow() {
    videoWindow_.invokeMethod(QStringLiteral("compact"), {}, [this](const MethodResult& result) {
      print(u"compact=" + kindName(result.kind()));
      QTimer::singleShot(4000, engine_, [this] {
        videoWindow_.invokeMethod(QStringLiteral("restore"), {}, [](const MethodResult& restored) {
          print(u"restore=" + kindName(restored.kind()));
        });
      });
    });
  }

  // The clip is the argument after the flag. With "--play-video" alone, at is 0 and at + 1 equals
  // the size 1, so the answer is "video=unavailable". The size test must stand before the copy,
  // since at() needs a valid index.
  void playVideo() {
    const qsizetype at = arguments_.indexOf(QStringLiteral("--play-video"));
    auto* players =
        engine_->plugins()->plugin<kivo::engine::VideoPlayerPlugin>(QStringLiteral("video_player"));
    const QString copy =
        QDir(QDir::tempPath())
            .filePath(QStringLiteral("kivo-") + QUuid::createUuid().toString(QUuid::WithoutBraces) +
                      QStringLiteral(".mp4"));
    if (players == nullptr || at + 1 >= arguments_.size() ||
        !QFile::copy(arguments_.at(at + 1), copy)) {
      print(QStringLiteral("video=unavailable"));
      return;
    }
    // Recorded before the player is created, so the destructor deletes the copy even if playback
    // never starts.
    video_ = copy;
    player_ = players->createPlayer(QUrl::fromLocalFile(copy));
    // Playback is driven by these notifications: play() is called once the clip is initialized,
    // and the first position above 0 prints the path. After that reported_ blocks both a second
    // line and a restart. Both tests use the one snapshot, even if play() changes the value.
    connect(player_.get(), &kivo::engine::VideoPlayer::valueChanged, this, [this] {
      const kivo::engine::VideoValue value = player_->value();
      if (value.initialized && !value.playing && !value.completed && !reported_) player_->play();
      if (value.playing && value.positionMs > 0 && !reported_) {
        reported_ = true;
        print(u"playing " + video_);
      }
    });
    // Nothing awaits this task, so it is kept as a member; progress is seen through valueChanged
    // alone.
    opening_.emplace(player_->initialize());
  }

  Engine* engine_;
  QStringList arguments_;
  QStringList plugins_;
  MethodChannel echo_;
  MethodChannel videoWindow_;
  QString video_;
  std::unique_ptr<kivo::engine::VideoPlayer> player_;
  std::optional<QCoro::Task<>> opening_;
  bool reported_ = false;
};

}  // namespace

// Returns 0 on success, 2 when no root item could be made and 3 for "--fail". The arguments are
// printed first, so they appear even when the start then fails. JSON keeps empty ones and spaces
// visible on one line, as in ["a b",""].
extern "C" KIVO_APP_ENTRY_EXPORT int kivo_app_entry(Engine* engine) {
  const QStringList arguments = argumentList(*engine);
  print(u"arguments=" +
        QString::fromUtf8(
            QJsonDocument(QJsonArray::fromStringList(arguments)).toJson(QJsonDocument::Compact)));
  if (arguments.contains(u"--fail")) return 3;
  if (arguments.contains(u"--throw")) throw std::runtime_error("the test application broke");

  QQmlComponent component(engine->qmlEngine());
  // The object name is how a host test finds the text below the root item.
  component.setData(
      "import QtQuick\n"
      "Rectangle { color: \"white\"; Text { objectName: \"greeting\"; anchors.centerIn: parent;"
      " text: \"你好，曜禾\"; font.pixelSize: 32 } }",
      QUrl());
  auto* root = qobject_cast<QQuickItem*>(component.create());
  // Null covers both a component that failed to build and a root that is not an item.
  if (!root) return 2;
  (new TestApp(engine, arguments))->setParent(root);
  // TestApp is already a child of root here, so deleting root runs its destructor and ends the
  // playback.
  engine->setRootItem(root);
  return 0;
}
