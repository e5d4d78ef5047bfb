#pragma once

// A stand-in for the user-interface engine, implementing the operations the
// Windows shell relies on (engine_api.h) with plain Win32: its view is a
// child window that "draws" a frame when asked, its messenger delivers
// calls from the window's message queue, and everything the shell does to
// it is written to a log the tests read.
//
// Like the real engine it runs the application, here a tiny built-in one
// steered by the entry arguments:
//   --fail                 the view cannot be made
//   --close-when-shown     once the window is shown, print "shown ..." and close it
//   --probe-video-window   once shown, call "compact" and "restore" on the
//                          video-window channel, print what happened, close

#include "engine_api.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kivo::shell::test_engine {

struct Result {
  enum class Kind { Success, Error, NotImplemented } kind = Kind::NotImplemented;
  std::string code;
  std::string message;
};

struct State {
  // Set by a test before the view controller is made.
  bool failCreation = false;
  std::function<std::optional<LRESULT>(UINT message)> hook;

  // What the shell did, in order: "controller 1264x681", "plugin speech",
  // "channel kivo/video_window", "fonts reloaded", "channel released
  // kivo/video_window", "controller destroyed".
  std::vector<std::string> log;
  EngineStartSettings settings;
  HWND view = nullptr;
  int framesDrawn = 0;
  int streamResyncs = 0;
  // Calls whose handler dropped the reply unsent, and replies sent more than
  // once.
  int droppedReplies = 0;
  int extraReplies = 0;
};

State& GetState();
// Forgets everything; call between cases.
void Reset();

// Sends a call the way the application does: it is delivered later from the
// message queue, and onResult runs when the reply arrives.
void InvokeMethod(const std::string& channel, const std::string& method,
                  std::function<void(const Result&)> onResult);

std::string KindName(Result::Kind kind);

}  // namespace kivo::shell::test_engine
