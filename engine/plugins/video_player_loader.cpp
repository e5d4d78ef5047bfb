// The video player plug-in as the engine registers it: a stand-in that loads
// the video module (video_player_plugin.cpp, with Qt Multimedia) on first
// use. Until a video opens, the program carries none of the media libraries:
// about twenty of them, with the audio and codec libraries Qt Multimedia
// links, which every start would otherwise map and relocate before main().

#include "kivo/engine/video_player.h"

#include "kivo/engine/plugin_registrar.h"

#include <QDir>
#include <QFileInfo>
#include <QLibrary>

#include <cstdio>
#include <memory>

#if defined(Q_OS_WIN)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace kivo::engine {

namespace {

constexpr const char* videoModuleName = KIVO_ENGINE_VIDEO_MODULE;
constexpr const char* videoModuleEntry = "kivo_engine_video_plugin";
using VideoModuleEntry = VideoPlayerPlugin* (*)();

// The folder this engine library was loaded from: the module is installed
// beside it, wherever the program itself lives.
QString engineLibraryFolder() {
  static const int anchor = 0;  // any address inside this library
#if defined(Q_OS_WIN)
  HMODULE module = nullptr;
  if (!GetModuleHandleExW(
          GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
          reinterpret_cast<LPCWSTR>(&anchor), &module))
    return {};
  wchar_t path[MAX_PATH];
  const DWORD length = GetModuleFileNameW(module, path, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return {};
  return QFileInfo(QString::fromWCharArray(path, int(length))).absolutePath();
#else
  Dl_info info{};
  if (dladdr(&anchor, &info) == 0 || info.dli_fname == nullptr) return {};
  return QFileInfo(QFile::decodeName(info.dli_fname)).absolutePath();
#endif
}

std::unique_ptr<VideoPlayerPlugin> loadVideoModule() {
  const QString folder = engineLibraryFolder();
  if (folder.isEmpty()) return nullptr;
  // Never unloaded: players and their classes come from it, and Qt
  // Multimedia keeps threads and registrations that outlive a player.
  QLibrary library(QDir(folder).filePath(QString::fromLatin1(videoModuleName)));
  const auto entry = reinterpret_cast<VideoModuleEntry>(library.resolve(videoModuleEntry));
  if (entry == nullptr) {
    std::fprintf(stderr, "No video player: %s\n", qUtf8Printable(library.errorString()));
    return nullptr;
  }
  return std::unique_ptr<VideoPlayerPlugin>(entry());
}

class DeferredVideoPlayerPlugin final : public VideoPlayerPlugin {
 public:
  std::unique_ptr<VideoPlayer> createPlayer(const QUrl& source) override {
    VideoPlayerPlugin* players = loaded();
    return players != nullptr ? players->createPlayer(source) : nullptr;
  }

  bool setTrustedCertificates(const QByteArray& anchorsPem) override {
    VideoPlayerPlugin* players = loaded();
    return players != nullptr && players->setTrustedCertificates(anchorsPem);
  }

 private:
  // Tried once: a module that is missing or broken stays so for the run,
  // and each video would otherwise search for it again.
  VideoPlayerPlugin* loaded() {
    if (!tried_) {
      tried_ = true;
      players_ = loadVideoModule();
    }
    return players_.get();
  }

  bool tried_ = false;
  std::unique_ptr<VideoPlayerPlugin> players_;
};

}  // namespace

bool registerVideoPlayerPlugin(PluginRegistrar* registrar) {
  registrar->setPlugin(std::make_unique<DeferredVideoPlayerPlugin>());
  return true;
}

}  // namespace kivo::engine
