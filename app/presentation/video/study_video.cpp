/*
 * Runs the lesson video page: it opens the video, resumes at the stored position, records progress
 * and moves on when the video completes. open() numbers each attempt and turns its failure into
 * the failed phase; attempt() reads the records, obtains a source, initialises its player within a
 * time limit and ends in the ready phase. From then on the player's value changes reach
 * playerValueChanged(), while a ticker calls savePosition() and pauses the player when studying is
 * no longer allowed. Work that waits can outlive the page, so coroutines hold copies or shared
 * pointers and check a QPointer, the attempt number or source_ before touching the state again.
 * The free functions hold the arithmetic for resuming, clock text and picture size, apart from any
 * player.
 */
#include "presentation/video/study_video.h"

#include "data/study_records.h"
#include "data/study_repository.h"
#include "domain/errors.h"
#include "presentation/shared/kivo_ui.h"

#include "kivo/engine/messenger.h"
#include "kivo/engine/video_player.h"

#include <QMetaObject>

#include <QCoro/QCoroSignal>

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <optional>

KIVO_LINK_QML_MODULE(Kivo_School_Video)

namespace kivo {

namespace {

using namespace Qt::StringLiterals;

// The padding either side of the page's column.
constexpr qreal kColumnPadding = 20;
// The last stretch of a video, in which a stored position means "finished".
constexpr qint64 kEndStretchMs = 3000;
constexpr qint64 kEndStretchPercent = 2;

// The outcome of a player's initialisation raced against its time limit;
// whichever comes first settles it, and the waiter resumes from the event loop.
class InitialiseRace : public QObject {
  Q_OBJECT

 public:
  bool settled = false;
  // Null once settled means that the player initialised; otherwise it holds the error that
  // initialiseWithin() rethrows.
  std::exception_ptr failure;

  void settle(std::exception_ptr outcome) {
    // The loser of the race is ignored: a late initialise cannot undo a time-out, nor can the
    // timer overwrite a result.
    if (settled) {
      return;
    }
    settled = true;
    failure = std::move(outcome);
    // Queued because followInitialise() may settle before initialiseWithin() has begun to wait for
    // done; a direct signal would then be missed and the wait would not end.
    QMetaObject::invokeMethod(this, &InitialiseRace::done, Qt::QueuedConnection);
  }

 Q_SIGNALS:
  void done();
};

// Follows the player's initialisation to its end, holding the source so that
// the player lives as long as its initialise runs, even past a time-out.
QCoro::Task<void> followInitialise(std::shared_ptr<StudyVideoSource> source,
                                   QPointer<InitialiseRace> race) {
  std::exception_ptr failure;
  try {
    auto initialising = source->player->initialize();
    co_await std::move(initialising);
  } catch (...) {
    // Kept as a value, so that the failure travels through the race to the waiting attempt instead
    // of leaving this detached coroutine.
    failure = std::current_exception();
  }
  // After a time-out the waiter has destroyed the race, and the late outcome has nobody to go to.
  if (race) {
    race->settle(failure);
  }
}

// Returns when the player is initialised and throws otherwise, with either the player's own error
// or the time-out's StudyVideoException. A time-out ends only the wait; the initialise itself runs
// on in followInitialise().
QCoro::Task<void> initialiseWithin(std::shared_ptr<StudyVideoSource> source,
                                   std::shared_ptr<Clock> clock, std::chrono::milliseconds limit) {
  auto race = std::make_unique<InitialiseRace>();
  QPointer<InitialiseRace> guard(race.get());
  // The clock offers a repeating timer here, of which the first tick is the limit; settle()
  // ignores further ones, and the handle is released when this coroutine ends.
  const std::unique_ptr<Clock::Timer> timer = clock->every(limit, [guard] {
    if (guard) {
      guard->settle(std::make_exception_ptr(
          StudyVideoException("the video player did not open within its time limit")));
    }
  });
  runDetached(followInitialise(std::move(source), guard));
  // Settling always announces itself from the event loop, even when the
  // initialise ended at once.
  auto settling = qCoro(race.get(), &InitialiseRace::done);
  co_await std::move(settling);
  if (race->failure) {
    std::rethrow_exception(race->failure);
  }
}

// Lets savePosition(), which is not a coroutine itself, return a finished task when there is
// nothing to record.
QCoro::Task<void> nothing() { co_return; }

// A whole number read leniently: a number truncated, 0 for anything else.
qint64 truncatedNumber(const Json& record, const char* key) {
  if (!record.is_object()) {
    return 0;
  }
  const auto found = record.find(key);
  if (found == record.end() || !found->is_number()) {
    return 0;
  }
  if (found->is_number_integer()) {
    // An unsigned value above the qint64 range is capped at its maximum, since a plain cast would
    // turn it negative.
    return found->is_number_unsigned()
               ? static_cast<qint64>(std::min<std::uint64_t>(found->get<std::uint64_t>(),
                                                             std::numeric_limits<qint64>::max()))
               : found->get<qint64>();
  }
  // Drops the fraction towards zero: 12.9 gives 12 and -0.5 gives 0.
  const double value = std::trunc(found->get<double>());
  // Outside the range of qint64 (or not finite): no usable position.
  if (!(value > -9.0e18 && value < 9.0e18)) {
    return 0;
  }
  return static_cast<qint64>(value);
}

}  // namespace

Json videoPayload(const QString& lessonId, qint64 position, qint64 baseRevision) {
  Json payload = Json::object();
  payload["lessonId"] = lessonId.toStdString();
  payload["position"] = position;
  payload["baseRevision"] = baseRevision;
  return payload;
}

// The local record is the event's payload plus its revision, so baseRevision and revision hold the
// same number in it.
Json videoRecord(const QString& lessonId, qint64 position, qint64 revision) {
  Json record = videoPayload(lessonId, position, revision);
  record["revision"] = revision;
  return record;
}

QString videoClock(qint64 milliseconds) {
  // Negative times show as 00:00. Minutes are not split into hours: 3725000 ms gives 62:05.
  const qint64 seconds = std::max<qint64>(0, milliseconds / 1000);
  return u"%1:%2"_s.arg(seconds / 60, 2, 10, QChar(u'0')).arg(seconds % 60, 2, 10, QChar(u'0'));
}

qint64 videoEndStretchMs(qint64 durationMs) {
  // The larger of 3 seconds and 2 percent. A 600000 ms video gets 12000 ms; a 60000 ms one would
  // get 1200 and so takes 3000. The two meet at 150000 ms.
  return std::max(kEndStretchMs, std::max<qint64>(0, durationMs) / 100 * kEndStretchPercent);
}

// Returns the second to resume at, or 0 to start from the beginning. With a 600000 ms video, whose
// end stretch is 12000 ms, a stored 587 resumes at 587 because 587000 is below 588000, while 588
// starts over. A missing or non-numeric position reads as 0, and a video with no known duration
// also starts at 0.
qint64 videoResumeSecond(const Json& record, qint64 durationMs) {
  const qint64 stored = truncatedNumber(record, "position");
  if (stored <= 0 || stored >= durationMs / 1000) {
    return 0;
  }
  // Compared in seconds first, so that a huge stored position cannot overflow.
  return stored * 1000 < durationMs - videoEndStretchMs(durationMs) ? stored : 0;
}

// Fits the picture to the column's width and to the height the chrome leaves, keeping the aspect
// ratio. Enlarged in a 1040 by 700 view with 200 of chrome and no usable ratio, the column is 1000
// wide and, if the minimum picture height is not above 500, the room is 500 high. 16:9 then gives
// a picture about 889 by 500.
VideoFrame fitVideoFrame(qreal viewWidth, qreal viewHeight, qreal chromeHeight, qreal controlsWidth,
                         qreal aspectRatio, bool enlarged) {
  // NaN and infinity become 0, because they would otherwise spread through min and max into every
  // size of the frame.
  const auto finite = [](qreal value) { return std::isfinite(value) ? value : 0.0; };
  viewWidth = std::max<qreal>(0, finite(viewWidth));
  viewHeight = std::max<qreal>(0, finite(viewHeight));
  const qreal ratio = std::isfinite(aspectRatio) && aspectRatio > 0
                          ? std::clamp<qreal>(aspectRatio, kNarrowestVideo, kWidestVideo)
                          : 16.0 / 9.0;
  VideoFrame frame;
  const qreal widest =
      enlarged ? viewWidth : std::min(viewWidth, kVideoColumnWidth + 2 * kColumnPadding);
  frame.columnWidth = std::max<qreal>(0, widest - 2 * kColumnPadding);
  // The minimum wins over the view: when the chrome leaves less, the picture is still given that
  // height and the content may be taller than the view.
  const qreal room =
      std::max(kMinimumPictureHeight, viewHeight - std::max<qreal>(0, finite(chromeHeight)));
  frame.pictureWidth = std::min(frame.columnWidth, room * ratio);
  frame.pictureHeight = frame.pictureWidth / ratio;
  // The block is as wide as the picture, or wider if the controls need it, but never wider than
  // the column.
  frame.blockWidth = std::min(
      frame.columnWidth, std::max(frame.pictureWidth, std::max<qreal>(0, finite(controlsWidth))));
  return frame;
}

StudyVideoState::StudyVideoState(LessonBundle bundle, SchoolSession session,
                                 std::shared_ptr<StudyRepository> study,
                                 StudyVideoPlatform platform, std::function<void()> completed,
                                 QObject* parent)
    : QObject(parent),
      bundle_(std::move(bundle)),
      session_(std::move(session)),
      study_(std::move(study)),
      platform_(std::move(platform)),
      completed_(std::move(completed)) {
  if (!platform_.clock) {
    platform_.clock = std::make_shared<SteadyClock>();
  }
  // Comes after the members are initialised and the clock is set, since the attempt uses them from
  // its first steps.
  runDetached(open());
  ticker_ = platform_.clock->every(kTick, [this] { tick(); });
}

StudyVideoState::~StudyVideoState() {
  // The order matters: no more ticks, then a last save while source_ still gives the position, and
  // only then the release of the player. The save goes on with its own copies after this object
  // has gone.
  ticker_.reset();
  runDetached(savePosition());
  if (source_ && source_->player) {
    QObject::disconnect(source_->player.get(), nullptr, this, nullptr);
  }
  // The player and the decrypted video go with the page, without waiting
  // for the window: when the program ends, the shell no longer answers the
  // restore, and a file held until then would stay on disk. An opening
  // still under way may hold them a little longer.
  source_.reset();
  // The window would otherwise stay compact with no page to change it back. The detached restore
  // is handed only the messenger and uses nothing of this object.
  if (compact_) {
    runDetached(restoreAfterPage(messenger()));
  }
}

QString StudyVideoState::title() const { return bundle_.title + u" · 预习"_s; }

QString StudyVideoState::phase() const {
  switch (phase_) {
    case Phase::opening:
      return u"opening"_s;
    case Phase::failed:
      return u"failed"_s;
    case Phase::ready:
      return u"ready"_s;
  }
  return {};
}

QString StudyVideoState::failureText() const {
  return canRetry() ? u"加载失败，可以再试一次。"_s : u"稍后再试。"_s;
}

void StudyVideoState::setViewWidth(qreal width) {
  if (viewWidth_ != width) {
    viewWidth_ = width;
    Q_EMIT viewChanged();
  }
}

void StudyVideoState::setViewHeight(qreal height) {
  if (viewHeight_ != height) {
    viewHeight_ = height;
    Q_EMIT viewChanged();
  }
}

bool StudyVideoState::compactButtonVisible() const {
  // Wide enough views offer the button; a compact window keeps it at any width, so that the way
  // back does not vanish as the window shrinks.
  return playerReady() && (compact_ || viewWidth_ >= 650);
}

void StudyVideoState::setChromeHeight(qreal height) {
  if (chromeHeight_ != height) {
    chromeHeight_ = height;
    Q_EMIT viewChanged();
  }
}

void StudyVideoState::setControlsWidth(qreal width) {
  if (controlsWidth_ != width) {
    controlsWidth_ = width;
    Q_EMIT viewChanged();
  }
}

VideoFrame StudyVideoState::frame() const {
  return fitVideoFrame(viewWidth_, viewHeight_, chromeHeight_, controlsWidth_, aspectRatio(),
                       enlarged());
}

engine::VideoPlayer* StudyVideoState::player() const {
  return source_ ? source_->player.get() : nullptr;
}

bool StudyVideoState::playerReady() const {
  return player() != nullptr && player()->value().initialized;
}

bool StudyVideoState::playing() const { return player() != nullptr && player()->value().playing; }

qreal StudyVideoState::positionMs() const {
  return player() ? qreal(player()->value().positionMs) : 0;
}

qreal StudyVideoState::durationMs() const {
  return player() ? qreal(player()->value().durationMs) : 0;
}

qreal StudyVideoState::aspectRatio() const {
  const double ratio = player() ? player()->value().aspectRatio : 0;
  // Gives 16:9 until a player reports a usable ratio, which is then limited to the same range as
  // in fitVideoFrame().
  return ratio > 0 && std::isfinite(ratio)
             ? std::clamp<double>(ratio, kNarrowestVideo, kWidestVideo)
             : 16.0 / 9.0;
}

QString StudyVideoState::clockText() const {
  const engine::VideoValue value = player() ? player()->value() : engine::VideoValue{};
  return videoClock(value.positionMs) + u" / "_s + videoClock(value.durationMs);
}

QStringList StudyVideoState::warmupPrompts() const {
  QStringList prompts;
  for (const LearningQuestion& question : bundle_.warmup) {
    prompts << question.prompt;
  }
  return prompts;
}

QPointer<engine::Messenger> StudyVideoState::messenger() const {
  return platform_.messenger ? platform_.messenger() : nullptr;
}

// Signals player and view as well, because readiness, the compact button and the frame depend on
// the player, which may have changed without a signal of its own. Emits even when the phase is the
// same.
void StudyVideoState::setPhase(Phase phase) {
  phase_ = phase;
  Q_EMIT phaseChanged();
  Q_EMIT playerChanged();
  Q_EMIT viewChanged();
}

QCoro::Task<void> StudyVideoState::open() {
  // Marks this attempt as the current one; an older attempt that wakes up later sees a different
  // number and leaves the state alone.
  const int number = ++attempts_;
  setPhase(Phase::opening);
  QPointer<StudyVideoState> self(this);
  bool failed = false;
  try {
    auto running = attempt(number);
    co_await std::move(running);
  } catch (const std::runtime_error&) {
    // The failure's own message is not shown: the failure view says it.
    failed = true;
  }
  // An attempt that returned early without reaching ready also counts as failed, so the page does
  // not stay in the opening phase. A superseded attempt reports nothing.
  if (self && attempts_ == number && (failed || phase_ == Phase::opening)) {
    setPhase(Phase::failed);
  }
}

// Carries one opening from the records to a ready player. Each wait is followed by a check that
// the page still exists and that this attempt, or later its source, is still the current one;
// failures leave as exceptions for open() to handle.
QCoro::Task<void> StudyVideoState::attempt(int number) {
  QPointer<StudyVideoState> self(this);
  if (source_) {
    // The previous player goes, then its temporary file.
    QObject::disconnect(source_->player.get(), nullptr, this, nullptr);
    // Emptying source_ before the signal makes player() return null for whoever reacts to it,
    // while the old player still exists until the reset below.
    std::shared_ptr<StudyVideoSource> previous = std::move(source_);
    Q_EMIT playerChanged();
    previous.reset();
  }
  started_ = false;
  if (!bundle_.videoUrl || study_->mediaStreamUrl(*bundle_.videoUrl).isEmpty()) {
    throw SchoolException(kNoVideo);
  }
  // Copied before the first wait, because the page and its members may be destroyed while this
  // coroutine is suspended.
  const QString owner = session_.subjectId;
  const QString lessonId = bundle_.lessonId;
  const QString videoUrl = *bundle_.videoUrl;
  const std::shared_ptr<StudyRepository> study = study_;
  const SchoolSession session = session_;
  const std::shared_ptr<Clock> clock = platform_.clock;

  auto readingGuidance = study->record(session, records::videoGuidance());
  const std::optional<Json> guidance = co_await std::move(readingGuidance);
  if (!self || attempts_ != number) {
    co_return;
  }
  // No stored record means that the guidance has not been seen: it is shown now, and the record
  // written below keeps it from showing at the next opening.
  guidanceShown_ = !guidance.has_value();
  Q_EMIT phaseChanged();
  if (!guidance) {
    auto saving = study->keepLocally(session, records::videoGuidance(), Json{{"shown", true}});
    co_await std::move(saving);
    if (!self || attempts_ != number) {
      co_return;
    }
  }

  auto opening = openStudyVideo(study, platform_.players, platform_.temporaryFolder, owner,
                                lessonId, videoUrl);
  std::shared_ptr<StudyVideoSource> source = co_await std::move(opening);
  if (!self || attempts_ != number) {
    // Leaving this scope releases the player and deletes its file.
    co_return;
  }
  // Set before initialising, so that an output or speed chosen meanwhile reaches this player. From
  // here on, source_ itself tells whether the attempt is current.
  source_ = source;
  if (output_) {
    source->player->setVideoOutput(output_);
  }

  auto initialising = initialiseWithin(source, clock, kInitialiseLimit);
  co_await std::move(initialising);
  if (!self || source_ != source) {
    co_return;
  }

  auto readingRecord = study->record(session, records::video(lessonId));
  const std::optional<Json> record = co_await std::move(readingRecord);
  if (!self || source_ != source) {
    co_return;
  }
  // The revision goes into each position saved later; without a stored record it starts at 0.
  revision_ = record ? truncatedNumber(*record, "revision") : 0;
  const qint64 resume = record ? videoResumeSecond(*record, source->player->value().durationMs) : 0;
  if (resume > 0) {
    source->player->seekTo(resume * 1000);
  }
  // Brings a speed chosen before this player existed, or with an earlier one, over to the new
  // player.
  if (speed_ != 1.0) {
    source->player->setPlaybackSpeed(speed_);
  }
  // Connected only after the seek and speed are applied, so changes up to here do not reach
  // playerValueChanged(); setPhase() then publishes the resulting state in one go.
  connect(source->player.get(), &engine::VideoPlayer::valueChanged, this,
          &StudyVideoState::playerValueChanged);
  setPhase(Phase::ready);
}

void StudyVideoState::playerValueChanged() {
  engine::VideoPlayer* current = player();
  if (current != nullptr && current->value().playing) {
    // Stays set once playback has begun, through later pauses, until another attempt clears it.
    started_ = true;
  }
  Q_EMIT playerChanged();
  Q_EMIT viewChanged();
  // Several changes may report completion before the queued call runs; advance() lets just the
  // first of them through.
  if (current != nullptr && current->value().completed && !advanced_) {
    // After the frame being drawn, from the event loop.
    QMetaObject::invokeMethod(this, &StudyVideoState::advance, Qt::QueuedConnection);
  }
}

// Decides and copies everything at the moment of the call, then leaves the waiting to
// recordPosition(). That lets the destructor use it too.
QCoro::Task<void> StudyVideoState::savePosition() {
  engine::VideoPlayer* current = player();
  if (current == nullptr || !current->value().initialized) {
    return nothing();
  }
  const qint64 second = current->value().positionMs / 1000;
  // A paused video does not record the same second at each tick, and second 0 is skipped, so
  // opening a video does not replace a stored position with the start.
  if (second == lastSavedSecond_ || second == 0) {
    return nothing();
  }
  // Noted before the recording finishes, so that a tick during a slow write does not record the
  // same second again.
  lastSavedSecond_ = second;
  return recordPosition(study_, session_, QString::fromLatin1(records::kinds::kVideo),
                        videoPayload(bundle_.lessonId, second, revision_),
                        records::video(bundle_.lessonId),
                        videoRecord(bundle_.lessonId, second, revision_));
}

// Takes its arguments by value and uses no member, which lets it finish after the page has gone.
QCoro::Task<void> StudyVideoState::recordPosition(std::shared_ptr<StudyRepository> study,
                                                  SchoolSession session, QString kind, Json payload,
                                                  QString recordName, Json record) {
  try {
    auto recording = study->event(std::move(session), std::move(kind), std::move(payload),
                                  std::move(recordName), std::move(record));
    co_await std::move(recording);
  } catch (const std::runtime_error&) {
    // The next tick records a newer position.
  }
}

void StudyVideoState::advance() {
  if (advanced_) {
    return;
  }
  // Set before anything else, so that pausing, which may report a completed value again, does not
  // queue another advance.
  advanced_ = true;
  if (engine::VideoPlayer* current = player()) {
    current->pause();
  }
  // Started before the callback, because afterwards this page and its player may no longer exist.
  runDetached(savePosition());
  // The callback replaces this page, which may end it while it runs.
  const std::function<void()> completed = completed_;
  if (completed) {
    completed();
  }
}

void StudyVideoState::tick() {
  // Permission is asked again at each tick, so a video already playing stops when it ends;
  // togglePlay() refuses to start it again.
  if (player() != nullptr && !study_->canStudy(session_)) {
    player()->pause();
  }
  runDetached(savePosition());
}

QCoro::Task<void> StudyVideoState::togglePlay() {
  engine::VideoPlayer* current = player();
  if (current == nullptr || !current->value().initialized || !study_->canStudy(session_)) {
    co_return;
  }
  if (current->value().playing) {
    current->pause();
    // Pausing saves at once instead of waiting for the next tick.
    auto saving = savePosition();
    co_await std::move(saving);
  } else {
    current->play();
  }
}

QCoro::Task<void> StudyVideoState::changeWindow() {
  // One window change at a time: a second call would start from a compact_ value that the first is
  // about to replace.
  if (windowBusy_) {
    co_return;
  }
  windowBusy_ = true;
  Q_EMIT windowChanged();
  QPointer<StudyVideoState> self(this);
  // Fetched before the wait, since the restore below needs the channel when this object no longer
  // exists.
  const QPointer<engine::Messenger> channel = messenger();
  const bool wasCompact = compact_;
  bool failed = false;
  try {
    auto toggling = toggleStudyPictureInPicture(channel, wasCompact);
    const bool nowCompact = co_await std::move(toggling);
    if (self) {
      compact_ = nowCompact;
    } else if (nowCompact) {
      // The page has gone: the window never stays compact without it.
      auto restoring = restoreStudyVideoWindow(channel);
      co_await std::move(restoring);
    }
  } catch (const std::runtime_error&) {
    failed = true;
  }
  if (!self) {
    co_return;
  }
  windowBusy_ = false;
  Q_EMIT windowChanged();
  Q_EMIT viewChanged();
  // compact_ was not assigned in this case, so the page keeps showing the former window mode along
  // with the message.
  if (failed) {
    showSnackBar(this, kWindowFailed);
    Q_EMIT messageShown(kWindowFailed);
  }
}

QCoro::Task<void> StudyVideoState::restoreAfterPage(QPointer<engine::Messenger> messenger) {
  try {
    auto restoring = restoreStudyVideoWindow(messenger);
    co_await std::move(restoring);
  } catch (const std::runtime_error&) {
    // The window stays as it is; nothing is shown any more.
  }
}

void StudyVideoState::startRetry() {
  // Retrying is possible only from the failed phase, so a second tap, which finds the phase
  // already back at opening, neither uses up a retry nor starts a parallel attempt.
  if (phase_ != Phase::failed || !canRetry()) {
    return;
  }
  ++retries_;
  runDetached(open());
}

void StudyVideoState::startChangeWindow() { runDetached(changeWindow()); }

void StudyVideoState::startTogglePlay() { runDetached(togglePlay()); }

void StudyVideoState::toggleFullScreen() {
  fullScreen_ = !fullScreen_;
  Q_EMIT windowChanged();
  Q_EMIT viewChanged();
}

void StudyVideoState::seek(qreal positionMs) {
  if (engine::VideoPlayer* current = player(); current && current->value().initialized) {
    // Positions before the start become 0; the upper end is passed to the player as given.
    current->seekTo(qint64(std::max<qreal>(0, positionMs)));
  }
}

void StudyVideoState::setSpeed(double speed) {
  // Exact comparison works here because 1.0, 1.25 and 1.5 have exact binary forms. Other speeds
  // are ignored without a signal.
  if (speed != 1.0 && speed != 1.25 && speed != 1.5) {
    return;
  }
  if (engine::VideoPlayer* current = player()) {
    current->setPlaybackSpeed(speed);
  }
  // Remembered even without a player; attempt() applies it to the next one.
  speed_ = speed;
  Q_EMIT speedChanged();
}

void StudyVideoState::setVideoOutput(QObject* output) {
  // The output may arrive before the player does, so it is kept for attempt() to attach once a
  // source is open.
  output_ = output;
  if (engine::VideoPlayer* current = player()) {
    current->setVideoOutput(output);
  }
}

}  // namespace kivo

#include "study_video.moc"
