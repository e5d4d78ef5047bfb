#pragma once

// Holds the window's first frame back while the root view restores the
// session, so that the window opens on the sign-in screen or the student
// home instead of on the spinner page that would replace it a few dozen
// milliseconds later (and the first frame, with its shaders and glyphs, is
// not drawn twice). A restore that takes longer than the limit, such as a
// keyring that asks for its password, lets the spinner page show.

#include "container/clock.h"

#include <chrono>
#include <functional>
#include <memory>

namespace kivo {

class FirstScreenWait {
 public:
  // How long a start waits for its first screen before it shows the
  // spinner page.
  static constexpr std::chrono::milliseconds kLimit{300};

  // `release` lets the first frame be drawn; it runs once, from follow()
  // or from the clock, and never after this object is gone.
  FirstScreenWait(Clock& clock, std::chrono::milliseconds limit, std::function<void()> release);

  // Called with each screen the root view shows: anything but the spinner
  // page is worth drawing.
  void follow(bool settled);

  bool released() const { return !release_; }

 private:
  void releaseNow();

  std::function<void()> release_;
  std::unique_ptr<Clock::Timer> limit_;
};

}  // namespace kivo
