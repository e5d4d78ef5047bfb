#pragma once

#include "kivo/engine/export.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <memory>

namespace kivo::engine {

class PluginRegistrar;

inline constexpr const char* speechPluginName = "speech";

// One reader of text aloud; a page creates its own and drops it on close.
// Calls never block the caller's thread.
class KIVO_ENGINE_EXPORT SpeechEngine : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;

  // A BCP 47 code such as "zh-CN"; false when no voice speaks it.
  virtual QCoro::Task<bool> setLanguage(QString code) = 0;
  // Starts the text from its beginning, replacing what is being read.
  virtual void speak(const QString& text) = 0;
  virtual void pause() = 0;
  virtual void stop() = 0;
};

class KIVO_ENGINE_EXPORT SpeechPlugin : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;

  virtual std::unique_ptr<SpeechEngine> createEngine() = 0;
};

// The voice to use for Mandarin among the names a speech service offers,
// or -1. Plain voices are preferred to their variants ("name+variant").
KIVO_ENGINE_EXPORT int mandarinVoiceIndex(const QStringList& voiceNames);

// Registers a SpeechPlugin over Qt TextToSpeech. Answers false when no
// speech engine is installed.
KIVO_ENGINE_EXPORT bool registerSpeechPlugin(PluginRegistrar* registrar);

}  // namespace kivo::engine
