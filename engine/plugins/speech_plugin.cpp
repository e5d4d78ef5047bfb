#include "kivo/engine/speech.h"

#include "kivo/engine/plugin_registrar.h"

#include <QCoreApplication>
#include <QLocale>
#include <QPointer>
#include <QTextToSpeech>
#include <QThread>
#include <QVoice>

#include <qcoro/qcorosignal.h>

#include <chrono>

namespace kivo::engine {

namespace {

// How long setLanguage waits for a speech service that does not answer.
constexpr std::chrono::seconds languageLimit{15};

// Lives on the speech thread. The speech-dispatcher client blocks while its
// daemon starts (seconds) and for good when the daemon hangs on a missing
// audio device, so none of it may run on the GUI thread.
class SpeechWorker : public QObject {
 public:
  ~SpeechWorker() override {
    // Qt 6.4's engines stop the speech when they are destroyed, which the
    // Windows engine does through the voice object it lacks after a failed
    // start: such an engine is left undestroyed, once per screen at most.
    if (speech_ != nullptr && started()) delete speech_;
  }

  bool setLanguage(const QString& code) {
    if (!started()) return false;
    QTextToSpeech& speech = engine();
    const QLocale wanted(code);
    const QList<QLocale> locales = speech.availableLocales();
    if (locales.contains(wanted)) {
      speech.setLocale(wanted);
      if (speech.locale() == wanted) return true;
    }
    if (wanted.language() != QLocale::Chinese) return false;
    // Qt 6.4 maps speech-dispatcher's "cmn" voices to the C locale, so
    // Mandarin is found by its voice name.
    for (const QLocale& locale : locales) {
      if (locale.language() != QLocale::C && locale.language() != QLocale::Chinese) continue;
      speech.setLocale(locale);
      const QList<QVoice> voices = speech.availableVoices();
      QStringList names;
      for (const QVoice& voice : voices) names.append(voice.name());
      if (const int index = mandarinVoiceIndex(names); index >= 0) {
        speech.setVoice(voices.at(index));
        return true;
      }
    }
    return false;
  }

  void speak(const QString& text) {
    if (!started()) return;
    engine().stop();
    engine().say(text);
  }

  void pause() {
    if (speech_ && started()) speech_->pause();
  }

  void stop() {
    if (speech_ && started()) speech_->stop();
  }

 private:
  // An engine whose start failed stays unusable: Qt's Windows engine then
  // has no voice object and crashes on the next call (as on a Windows
  // without its speech API).
  bool started() {
    const QTextToSpeech& speech = engine();
    return speech.state() != QTextToSpeech::Error ||
           speech.errorReason() != QTextToSpeech::ErrorReason::Initialization;
  }

  QTextToSpeech& engine() {
    if (!speech_) speech_ = new QTextToSpeech;
    return *speech_;
  }

  QTextToSpeech* speech_ = nullptr;
};

class Answer : public QObject {
  Q_OBJECT

 public:
  bool value = false;

 Q_SIGNALS:
  void ready();
};

class TextToSpeechEngine final : public SpeechEngine {
 public:
  TextToSpeechEngine() : thread_(new QThread), worker_(new SpeechWorker) {
    worker_->moveToThread(thread_);
    connect(thread_, &QThread::finished, worker_, &QObject::deleteLater);
    connect(thread_, &QThread::finished, thread_, &QObject::deleteLater);
    thread_->start();
  }

  // Stops the speech and lets the thread end by itself: one that the
  // service holds up is not waited for.
  ~TextToSpeechEngine() override {
    post([](SpeechWorker* worker) {
      worker->stop();
      QThread::currentThread()->quit();
    });
  }

  QCoro::Task<bool> setLanguage(QString code) override {
    auto answer = std::make_shared<Answer>();
    post([code, weak = std::weak_ptr<Answer>(answer)](SpeechWorker* worker) {
      const bool ok = worker->setLanguage(code);
      QMetaObject::invokeMethod(
          QCoreApplication::instance(),
          [weak, ok] {
            if (const auto answer = weak.lock()) {
              answer->value = ok;
              Q_EMIT answer->ready();
            }
          },
          Qt::QueuedConnection);
    });
    auto answering = qCoro(answer.get(), &Answer::ready, languageLimit);
    const auto outcome = co_await answering;
    co_return outcome.has_value() && answer->value;
  }

  void speak(const QString& text) override {
    post([text](SpeechWorker* worker) { worker->speak(text); });
  }
  void pause() override {
    post([](SpeechWorker* worker) { worker->pause(); });
  }
  void stop() override {
    post([](SpeechWorker* worker) { worker->stop(); });
  }

 private:
  template <typename Work>
  void post(Work work) {
    QMetaObject::invokeMethod(
        worker_, [worker = worker_, work = std::move(work)] { work(worker); },
        Qt::QueuedConnection);
  }

  QThread* thread_;
  SpeechWorker* worker_;
};

class TextToSpeechPlugin final : public SpeechPlugin {
 public:
  std::unique_ptr<SpeechEngine> createEngine() override {
    return std::make_unique<TextToSpeechEngine>();
  }
};

}  // namespace

int mandarinVoiceIndex(const QStringList& voiceNames) {
  int variant = -1;
  for (int i = 0; i < voiceNames.size(); ++i) {
    const QString& name = voiceNames.at(i);
    const QString base = name.section(u'+', 0, 0);
    if (!base.contains(u"Mandarin", Qt::CaseInsensitive) &&
        base.compare(u"cmn", Qt::CaseInsensitive) != 0)
      continue;
    if (!name.contains(u'+')) return i;
    if (variant < 0) variant = i;
  }
  return variant;
}

bool registerSpeechPlugin(PluginRegistrar* registrar) {
  if (QTextToSpeech::availableEngines().isEmpty()) return false;
  registrar->setPlugin(std::make_unique<TextToSpeechPlugin>());
  return true;
}

}  // namespace kivo::engine

#include "speech_plugin.moc"
