#pragma once

// The preview video of a lesson, step 1 of its preview (StudyVideo.qml):
// played from the encrypted cache or streamed, resumed where the student
// left it, paused while study is not allowed, shrunk into the compact video
// window and back, and left for the warm-up round when it ends.

#include "container/clock.h"
#include "domain/json.h"
#include "domain/learning.h"
#include "domain/school.h"
#include "presentation/video/study_video_native.h"

#include <QtQml/qqmlregistration.h>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>

namespace kivo {

class StudyRepository;

// The records of a position, built outside any coroutine so that their key
// order is plain: {"lessonId", "position", "baseRevision"}, and the stored
// record with "revision" after those.
Json videoPayload(const QString& lessonId, qint64 position, qint64 baseRevision);
Json videoRecord(const QString& lessonId, qint64 position, qint64 revision);

// "75:03": whole minutes padded to two digits, then the seconds.
QString videoClock(qint64 milliseconds);

// The second to resume at from a stored "video:" record's position: the
// position truncated, or 0 unless it lies inside (0, duration) and before the
// video's last stretch (the last 3 s, or 2 % of a long video). A video left
// at or near its end starts again from the beginning, so it can be watched
// once more instead of ending a moment after "播放".
qint64 videoResumeSecond(const Json& record, qint64 durationMs);
// The length of that last stretch for a video of `durationMs`.
qint64 videoEndStretchMs(qint64 durationMs);

// Where the picture goes on the page. The column holds the page's content;
// the block, centred in it, holds the picture with its seek bar and controls
// under it (as wide as the picture, or as the controls when they are wider).
struct VideoFrame {
  qreal columnWidth = 0;
  qreal blockWidth = 0;
  qreal pictureWidth = 0;
  qreal pictureHeight = 0;

  friend bool operator==(const VideoFrame&, const VideoFrame&) = default;
};

// The frame for a view of `viewWidth` × `viewHeight`: the picture keeps
// `aspectRatio` (width / height) and is as large as fits in the column
// (880 wide at most unless enlarged) and in the height the view has left
// once `chromeHeight` is taken, the height of everything else that must stay
// in view (title bar, margins, the step progress and guidance above the
// picture, the seek bar and the controls under it). It is never less than
// kMinimumPictureHeight high unless the column is too narrow for that; below
// that the page scrolls.
VideoFrame fitVideoFrame(qreal viewWidth, qreal viewHeight, qreal chromeHeight, qreal controlsWidth,
                         qreal aspectRatio, bool enlarged);
inline constexpr qreal kMinimumPictureHeight = 100;
inline constexpr qreal kVideoColumnWidth = 880;
// A ratio outside these bounds is taken as the nearest bound.
inline constexpr qreal kNarrowestVideo = 0.25;
inline constexpr qreal kWidestVideo = 4.0;

// The platform pieces of the page; tests give doubles.
struct StudyVideoPlatform {
  VideoPlayerFactory players;
  // The messenger of the shell's native channels; null without a shell.
  std::function<engine::Messenger*()> messenger;
  QString temporaryFolder;
  std::shared_ptr<Clock> clock;
};

// State of StudyVideo.qml.
class StudyVideoState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Created by the lesson's activity pages.")
  Q_PROPERTY(QString title READ title CONSTANT)
  // "opening", "failed" or "ready".
  Q_PROPERTY(QString phase READ phase NOTIFY phaseChanged)
  Q_PROPERTY(QString failureText READ failureText NOTIFY phaseChanged)
  // True: "重试" follows the failure text; false: "进入热身题".
  Q_PROPERTY(bool canRetry READ canRetry NOTIFY phaseChanged)
  Q_PROPERTY(bool guidanceShown READ guidanceShown NOTIFY phaseChanged)
  Q_PROPERTY(bool compact READ compact NOTIFY windowChanged)
  Q_PROPERTY(bool fullScreen READ fullScreen NOTIFY windowChanged)
  Q_PROPERTY(bool enlarged READ enlarged NOTIFY windowChanged)
  Q_PROPERTY(bool windowBusy READ windowBusy NOTIFY windowChanged)
  // The view's content area, set by the page.
  Q_PROPERTY(qreal viewWidth READ viewWidth WRITE setViewWidth NOTIFY viewChanged)
  Q_PROPERTY(qreal viewHeight READ viewHeight WRITE setViewHeight NOTIFY viewChanged)
  Q_PROPERTY(bool compactButtonVisible READ compactButtonVisible NOTIFY viewChanged)
  // The heights the page shows besides the picture and the width of the
  // row of controls, measured by the page.
  Q_PROPERTY(qreal chromeHeight READ chromeHeight WRITE setChromeHeight NOTIFY viewChanged)
  Q_PROPERTY(qreal controlsWidth READ controlsWidth WRITE setControlsWidth NOTIFY viewChanged)
  // The width of the page's column (at most 880 unless enlarged), of the
  // block of the picture with its controls, and the picture's box.
  Q_PROPERTY(qreal contentWidth READ contentWidth NOTIFY viewChanged)
  Q_PROPERTY(qreal blockWidth READ blockWidth NOTIFY viewChanged)
  Q_PROPERTY(qreal pictureWidth READ pictureWidth NOTIFY viewChanged)
  Q_PROPERTY(qreal pictureHeight READ pictureHeight NOTIFY viewChanged)
  // The lesson's title over the picture until playback first starts, in
  // place of a black box.
  Q_PROPERTY(QString lessonTitle READ lessonTitle CONSTANT)
  Q_PROPERTY(bool posterShown READ posterShown NOTIFY playerChanged)
  Q_PROPERTY(bool playerReady READ playerReady NOTIFY playerChanged)
  Q_PROPERTY(bool playing READ playing NOTIFY playerChanged)
  Q_PROPERTY(qreal positionMs READ positionMs NOTIFY playerChanged)
  Q_PROPERTY(qreal durationMs READ durationMs NOTIFY playerChanged)
  Q_PROPERTY(qreal aspectRatio READ aspectRatio NOTIFY playerChanged)
  // "00:12 / 03:25".
  Q_PROPERTY(QString clockText READ clockText NOTIFY playerChanged)
  Q_PROPERTY(double speed READ speed NOTIFY speedChanged)
  Q_PROPERTY(QStringList warmupPrompts READ warmupPrompts CONSTANT)

 public:
  static constexpr std::chrono::milliseconds kTick{2000};
  static constexpr std::chrono::milliseconds kInitialiseLimit{10000};
  static inline const QString kNoVideo = QStringLiteral("微课尚未准备好。");
  static inline const QString kWindowFailed = QStringLiteral("当前无法打开画中画。");

  // `completed` runs once, when the page is left for the warm-up. Starts the
  // first opening and the 2-second tick.
  StudyVideoState(LessonBundle bundle, SchoolSession session,
                  std::shared_ptr<StudyRepository> study, StudyVideoPlatform platform,
                  std::function<void()> completed, QObject* parent = nullptr);
  // The end of the page: the tick stops, the position is saved, and the
  // window restored, the player released and the temporary file deleted
  // without holding up the removal.
  ~StudyVideoState() override;

  QString title() const;
  QString phase() const;
  QString failureText() const;
  bool canRetry() const { return retries_ < 2; }
  bool guidanceShown() const { return guidanceShown_; }
  bool compact() const { return compact_; }
  bool fullScreen() const { return fullScreen_; }
  bool enlarged() const { return compact_ || fullScreen_; }
  bool windowBusy() const { return windowBusy_; }
  qreal viewWidth() const { return viewWidth_; }
  void setViewWidth(qreal width);
  qreal viewHeight() const { return viewHeight_; }
  void setViewHeight(qreal height);
  bool compactButtonVisible() const;
  qreal chromeHeight() const { return chromeHeight_; }
  void setChromeHeight(qreal height);
  qreal controlsWidth() const { return controlsWidth_; }
  void setControlsWidth(qreal width);
  VideoFrame frame() const;
  qreal contentWidth() const { return frame().columnWidth; }
  qreal blockWidth() const { return frame().blockWidth; }
  qreal pictureWidth() const { return frame().pictureWidth; }
  qreal pictureHeight() const { return frame().pictureHeight; }
  QString lessonTitle() const { return bundle_.title; }
  bool posterShown() const { return !started_; }
  bool playerReady() const;
  bool playing() const;
  qreal positionMs() const;
  qreal durationMs() const;
  qreal aspectRatio() const;
  QString clockText() const;
  double speed() const { return speed_; }
  QStringList warmupPrompts() const;
  bool advanced() const { return advanced_; }
  int retries() const { return retries_; }
  qint64 revision() const { return revision_; }
  // The current player, or null.
  engine::VideoPlayer* player() const;

  // One attempt to open the video; a failure shows the failure view.
  QCoro::Task<void> open();
  // Records the position when it is a new whole second other than 0.
  QCoro::Task<void> savePosition();
  // Leaves for the warm-up, once.
  void advance();
  // Switches the compact video window.
  QCoro::Task<void> changeWindow();
  // Play or pause, only while study is allowed.
  QCoro::Task<void> togglePlay();
  // The tick: pauses when study is not allowed, records the position.
  void tick();

  // The same, from the page.
  Q_INVOKABLE void startRetry();
  Q_INVOKABLE void startChangeWindow();
  Q_INVOKABLE void startTogglePlay();
  Q_INVOKABLE void startAdvance() { advance(); }
  Q_INVOKABLE void toggleFullScreen();
  Q_INVOKABLE void seek(qreal positionMs);
  Q_INVOKABLE void setSpeed(double speed);
  // The picture the player draws into (a VideoOutput of the page).
  Q_INVOKABLE void setVideoOutput(QObject* output);

 Q_SIGNALS:
  void phaseChanged();
  void windowChanged();
  void viewChanged();
  void playerChanged();
  void speedChanged();
  // A short message shown in the snack bar ("当前无法打开画中画。").
  void messageShown(const QString& text);

 private:
  enum class Phase { opening, failed, ready };

  void setPhase(Phase phase);
  void attach(std::shared_ptr<StudyVideoSource> source);
  void playerValueChanged();
  QPointer<engine::Messenger> messenger() const;
  static QCoro::Task<void> recordPosition(std::shared_ptr<StudyRepository> study,
                                          SchoolSession session, QString kind, Json payload,
                                          QString recordName, Json record);
  static QCoro::Task<void> restoreAfterPage(QPointer<engine::Messenger> messenger);
  QCoro::Task<void> attempt(int number);

  LessonBundle bundle_;
  SchoolSession session_;
  std::shared_ptr<StudyRepository> study_;
  StudyVideoPlatform platform_;
  std::function<void()> completed_;
  std::unique_ptr<Clock::Timer> ticker_;
  std::shared_ptr<StudyVideoSource> source_;
  QPointer<QObject> output_;
  Phase phase_ = Phase::opening;
  int attempts_ = 0;
  int retries_ = 0;
  bool advanced_ = false;
  bool fullScreen_ = false;
  bool compact_ = false;
  bool windowBusy_ = false;
  bool guidanceShown_ = false;
  // Playback of the current player has started at least once.
  bool started_ = false;
  double speed_ = 1.0;
  qint64 lastSavedSecond_ = -1;
  qint64 revision_ = 0;
  qreal viewWidth_ = 0;
  qreal viewHeight_ = 0;
  qreal chromeHeight_ = 0;
  qreal controlsWidth_ = 0;
};

}  // namespace kivo
