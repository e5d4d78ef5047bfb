#include "kivo/engine/speech.h"

#include "kivo/engine/plugin_registrar.h"

#include <QLocale>
#include <QTextToSpeech>
#include <QVoice>

namespace kivo::engine {

namespace {

class TextToSpeechEngine final : public SpeechEngine {
 public:
  bool setLanguage(const QString& code) override {
    const QLocale wanted(code);
    const QList<QLocale> locales = speech_.availableLocales();
    if (locales.contains(wanted)) {
      speech_.setLocale(wanted);
      if (speech_.locale() == wanted) return true;
    }
    if (wanted.language() != QLocale::Chinese) return false;
    // Qt 6.4 maps speech-dispatcher's "cmn" voices to the C locale, so
    // Mandarin is found by its voice name.
    for (const QLocale& locale : locales) {
      if (locale.language() != QLocale::C && locale.language() != QLocale::Chinese) continue;
      speech_.setLocale(locale);
      const QList<QVoice> voices = speech_.availableVoices();
      QStringList names;
      for (const QVoice& voice : voices) names.append(voice.name());
      if (const int index = mandarinVoiceIndex(names); index >= 0) {
        speech_.setVoice(voices.at(index));
        return true;
      }
    }
    return false;
  }

  void speak(const QString& text) override {
    speech_.stop();
    speech_.say(text);
  }

  void pause() override { speech_.pause(); }
  void stop() override { speech_.stop(); }

 private:
  QTextToSpeech speech_;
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
