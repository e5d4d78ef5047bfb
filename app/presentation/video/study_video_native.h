#pragma once

// What the video page needs of the platform: a player for the lesson video
// (from the encrypted cache through a private temporary file, or streamed
// from the school service) and the shell's compact video window.

#include "container/platform_components.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <stdexcept>

namespace kivo {

namespace engine {
class VideoPlayerPlugin;
}  // namespace engine

class StudyRepository;

// A file holding a decrypted lesson video, deleted when this goes (a failure
// to delete is ignored: the clean-up at the next start removes it).
class TemporaryVideoFile {
 public:
  explicit TemporaryVideoFile(QString path) : path_(std::move(path)) {}
  ~TemporaryVideoFile();
  TemporaryVideoFile(const TemporaryVideoFile&) = delete;
  TemporaryVideoFile& operator=(const TemporaryVideoFile&) = delete;

  const QString& path() const { return path_; }

 private:
  QString path_;
};

// One opened video: the player and, for a cached video, the temporary file it
// plays. Dropping the last reference is the release and the clean-up, in that
// order: members go in reverse, so the player lets go of the file before the
// file is deleted.
struct StudyVideoSource {
  std::shared_ptr<TemporaryVideoFile> file;
  std::unique_ptr<engine::VideoPlayer> player;

  StudyVideoSource();
  ~StudyVideoSource();
  StudyVideoSource(const StudyVideoSource&) = delete;
  StudyVideoSource& operator=(const StudyVideoSource&) = delete;
};

// Players of the video player plug-in that `plugin` finds at each use (null:
// none); a stream's server is checked against the trusted certificates given.
VideoPlayerFactory pluginVideoPlayers(std::function<engine::VideoPlayerPlugin*()> plugin);

// The failure of a video that cannot be opened or of the window channel.
class StudyVideoException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Writes `bytes` to a new file "kivo-<uuid>.mp4" in `folder` (an absolute
// path), created exclusively and readable by the user only, never through an
// existing name; written in full and flushed. Throws StudyVideoException on
// any failure (and leaves no partial file behind).
std::unique_ptr<TemporaryVideoFile> writeTemporaryVideo(const QString& folder,
                                                        const QByteArray& bytes);

// The lesson's player: from the "media:" entry of `owner` through a temporary
// file in `temporaryFolder` when it is cached, streamed otherwise. The entry
// is decrypted slice by slice into the file (StudyRepository::streamVideo), never
// held whole, and the player is made only once all of it has been
// authenticated. Throws StudyVideoException when the address is refused, the
// file cannot be written or no player can be made; store failures pass on
// (CipherException for an entry that fails authentication), and the file
// written so far is deleted.
QCoro::Task<std::shared_ptr<StudyVideoSource>> openStudyVideo(
    std::shared_ptr<StudyRepository> study, VideoPlayerFactory players, QString temporaryFolder,
    QString owner, QString lessonId, QString videoUrl);

// "restore" on the "kivo/video_window" channel. Completes (as a
// StudyVideoException) also when the channel answers with an error, is not
// implemented, has no handler, or its messenger goes away before answering.
QCoro::Task<void> restoreStudyVideoWindow(QPointer<engine::Messenger> messenger);

// "restore" when `compact`, else "compact"; answers the new compact state.
QCoro::Task<bool> toggleStudyPictureInPicture(QPointer<engine::Messenger> messenger, bool compact);

}  // namespace kivo
