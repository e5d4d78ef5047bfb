// The "kivo/video_window" channel of the main window, called through the
// stand-in engine's messenger as the video page calls it, and its failure
// handling with one system call made to fail.

#include "lumo_window.h"
#include "test_engine.h"
#include "video_window.h"
#include "win_test.h"

#include <memory>
#include <optional>

using namespace kivo::shell;
namespace engine = kivo::shell::test_engine;
using Kind = engine::Result::Kind;

namespace kivo::shell::test_engine {
// Must stand in the enum's own namespace: Show in win_test.h streams the value from another
// namespace and finds this operator only by argument-dependent lookup.
std::ostream& operator<<(std::ostream& out, Result::Kind kind) { return out << KindName(kind); }
}  // namespace kivo::shell::test_engine

namespace {

// Where OpenShown puts the window: 10 + 1280 = 1290 and 10 + 720 = 730.
const RECT normalRect{10, 10, 1290, 730};
// 438 × 400 twenty pixels inside the bottom-right corner of the test
// screen's work area (see work_area_of_the_test_screen).
const RECT compactRect{1462, 620, 1900, 1020};

// The engine is reset before the window exists, so each case starts anew. The caller owns the
// window, which goes away when the case ends or a check throws.
std::unique_ptr<LumoWindow> OpenShown() {
  engine::Reset();
  auto window = std::make_unique<LumoWindow>(StartSettingsFromDataFolder(L"data", {}));
  CHECK(window->OpenWindow(L"曜禾学堂", {10, 10}, {1280, 720}));
  const HWND handle = window->GetHandle();
  CHECK(win_test::PumpUntil([&] { return IsWindowVisible(handle) != 0; }));
  return window;
}

// Answers the kind of the single reply. The callback writes to a local, so the call must not
// return before the reply has come; the check on PumpUntil sees to that.
Kind Call(const std::string& method) {
  std::optional<engine::Result> result;
  engine::InvokeMethod("kivo/video_window", method,
                       [&result](const engine::Result& reply) { result = reply; });
  CHECK(win_test::PumpUntil([&] { return result.has_value(); }));
  // Gives a second reply still waiting in the queue the chance to arrive before the counters are
  // read.
  win_test::PumpPending();
  CHECK_EQ(engine::GetState().droppedReplies, 0);
  CHECK_EQ(engine::GetState().extraReplies, 0);
  return result->kind;
}

RECT WindowRect(HWND window) {
  RECT frame{};
  GetWindowRect(window, &frame);
  return frame;
}

bool Topmost(HWND window) { return (GetWindowLongW(window, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0; }

// Fails one of the system calls by name and makes the others for real.
class FailingSystem : public WindowSystem {
 public:
  // The name must match one of the methods below exactly; with any other text every call is made
  // for real.
  explicit FailingSystem(std::string failing) : failing_(std::move(failing)) {}

  // The && stops at the failing name, so the real call is not made and the output stays as the
  // caller left it. The other overrides work the same way.
  bool GetPlacement(HWND window, WINDOWPLACEMENT* placement) const override {
    return failing_ != "GetPlacement" && WindowSystem::GetPlacement(window, placement);
  }
  bool SetPlacement(HWND window, const WINDOWPLACEMENT& placement) const override {
    return failing_ != "SetPlacement" && WindowSystem::SetPlacement(window, placement);
  }
  bool GetWorkArea(HWND window, RECT* area) const override {
    return failing_ != "GetWorkArea" && WindowSystem::GetWorkArea(window, area);
  }
  bool SetPosition(HWND window, HWND insertAfter, int x, int y, int width, int height,
                   UINT flags) const override {
    return failing_ != "SetPosition" &&
           WindowSystem::SetPosition(window, insertAfter, x, y, width, height, flags);
  }

 private:
  std::string failing_;
};

// Keeps every answer in order instead of the last one, so comparing with a one-element list also
// proves that the call was answered exactly once.
struct RecordingReply : MethodReply {
  void Success() override { replies.push_back("success"); }
  void Error(const std::string& code, const std::string& message) override {
    replies.push_back("error " + code + ": " + message);
  }
  void NotImplemented() override { replies.push_back("not_implemented"); }
  std::vector<std::string> replies;
};

const std::vector<std::string> errorReply{"error video_window: Could not resize the video window."};

// Goes round the engine and the window's own state: the caller passes the state, and has to pass
// the same one again for a restore to find what compact saved.
std::vector<std::string> Serve(const std::string& method, HWND window, VideoWindowState& state,
                               const WindowSystem& system) {
  RecordingReply reply;
  ServeVideoWindowCall(method, reply, window, state, system);
  return reply.replies;
}

}  // namespace

// The fixed rectangles rest on these values. With a work area ending at 1920 and 1040, compactRect
// ends at 1900 and 1020 and starts at 1900 - 438 = 1462 and 1020 - 400 = 620. At 96 DPI one
// logical pixel is one screen pixel.
WIN_TEST(work_area_of_the_test_screen) {
  auto window = OpenShown();
  MONITORINFO info{};
  info.cbSize = sizeof(info);
  CHECK(GetMonitorInfoW(MonitorFromWindow(window->GetHandle(), MONITOR_DEFAULTTONEAREST), &info));
  CHECK_EQ(info.rcWork, (RECT{0, 0, 1920, 1040}));
  CHECK_EQ(GetDpiForWindow(window->GetHandle()), 96u);
}

WIN_TEST(compact_then_restore) {
  auto window = OpenShown();
  const HWND handle = window->GetHandle();
  CHECK_EQ(Call("compact"), Kind::Success);
  CHECK_EQ(WindowRect(handle), compactRect);
  CHECK(Topmost(handle));
  CHECK(IsWindowVisible(handle));

  CHECK_EQ(Call("restore"), Kind::Success);
  CHECK_EQ(WindowRect(handle), normalRect);
  CHECK(!Topmost(handle));
}

WIN_TEST(maximised_window_comes_back_maximised) {
  auto window = OpenShown();
  const HWND handle = window->GetHandle();
  ShowWindow(handle, SW_MAXIMIZE);
  CHECK(IsZoomed(handle));

  CHECK_EQ(Call("compact"), Kind::Success);
  CHECK(!IsZoomed(handle));
  CHECK_EQ(WindowRect(handle), compactRect);

  CHECK_EQ(Call("restore"), Kind::Success);
  CHECK(IsZoomed(handle));
  CHECK(!Topmost(handle));
  WINDOWPLACEMENT placement{};
  placement.length = sizeof(placement);
  CHECK(GetWindowPlacement(handle, &placement));
  // rcNormalPosition is in workspace coordinates. It can be compared with a screen rectangle
  // because the work area starts at (0, 0).
  CHECK_EQ(placement.rcNormalPosition, normalRect);
  // Leaving the maximised state shows that the normal size survived as well, not just the
  // maximised look.
  ShowWindow(handle, SW_RESTORE);
  CHECK_EQ(WindowRect(handle), normalRect);
}

// If the second compact saved again, it would store the compact rectangle and restore would lead
// back there. The second restore has nothing left to undo and still answers success.
WIN_TEST(compact_twice_keeps_the_first_saved_placement) {
  auto window = OpenShown();
  const HWND handle = window->GetHandle();
  CHECK_EQ(Call("compact"), Kind::Success);
  CHECK_EQ(Call("compact"), Kind::Success);
  CHECK_EQ(WindowRect(handle), compactRect);
  CHECK(Topmost(handle));
  CHECK_EQ(Call("restore"), Kind::Success);
  CHECK_EQ(WindowRect(handle), normalRect);
  CHECK_EQ(Call("restore"), Kind::Success);
  CHECK_EQ(WindowRect(handle), normalRect);
}

WIN_TEST(restore_without_compact_changes_nothing) {
  auto window = OpenShown();
  const HWND handle = window->GetHandle();
  // A position and a topmost flag that differ from the opening ones, so a restore that touched
  // either would show: 300 + 900 = 1200, 200 + 500 = 700.
  SetWindowPos(handle, HWND_TOPMOST, 300, 200, 900, 500, SWP_NOACTIVATE);
  CHECK_EQ(Call("restore"), Kind::Success);
  CHECK_EQ(WindowRect(handle), (RECT{300, 200, 1200, 700}));
  CHECK(Topmost(handle));
}

WIN_TEST(other_method_names_are_not_implemented) {
  auto window = OpenShown();
  const HWND handle = window->GetHandle();
  // Names must match to the letter: other case, a trailing space and an empty name are all
  // refused.
  for (const char* method : {"Compact", "RESTORE", "compact ", "", "maximize"}) {
    std::printf("  method: \"%s\"\n", method);
    CHECK_EQ(Call(method), Kind::NotImplemented);
    CHECK_EQ(WindowRect(handle), normalRect);
    CHECK(!Topmost(handle));
  }
}

WIN_TEST(failed_compact_keeps_the_earlier_placement) {
  for (const char* failing : {"GetPlacement", "GetWorkArea", "SetPosition"}) {
    std::printf("  failing: %s\n", failing);
    auto window = OpenShown();
    const HWND handle = window->GetHandle();
    ShowWindow(handle, SW_MAXIMIZE);
    const RECT maximised = WindowRect(handle);
    VideoWindowState state;
    CHECK_EQ(Serve("compact", handle, state, FailingSystem(failing)), errorReply);
    CHECK(!state.compact);
    // A length of 0, as in a fresh state, shows that the failed attempt left no saved placement
    // behind.
    CHECK_EQ(state.savedPlacement.length, 0u);
    CHECK(IsZoomed(handle));
    CHECK_EQ(WindowRect(handle), maximised);
    CHECK(!Topmost(handle));
    // The next attempt starts from the same place.
    CHECK_EQ(Serve("compact", handle, state, WindowSystem()),
             (std::vector<std::string>{"success"}));
    CHECK_EQ(WindowRect(handle), compactRect);
    CHECK_EQ(Serve("restore", handle, state, WindowSystem()),
             (std::vector<std::string>{"success"}));
    // Maximised again, so the retry saved the maximised placement and not something left by the
    // failure.
    CHECK(IsZoomed(handle));
  }
}

WIN_TEST(failed_restore_stays_compact_and_can_be_retried) {
  struct Case {
    const char* failing;
    bool stillTopmost;
  };
  // The two flags show the order of a restore: when SetPosition fails the window is still topmost,
  // but when SetPlacement fails topmost is already gone. In both cases the size and state stay
  // compact, so a second restore can finish the job.
  for (const Case testCase : {Case{"SetPosition", true}, Case{"SetPlacement", false}}) {
    std::printf("  failing: %s\n", testCase.failing);
    auto window = OpenShown();
    const HWND handle = window->GetHandle();
    VideoWindowState state;
    CHECK_EQ(Serve("compact", handle, state, WindowSystem()),
             (std::vector<std::string>{"success"}));
    CHECK_EQ(Serve("restore", handle, state, FailingSystem(testCase.failing)), errorReply);
    CHECK(state.compact);
    CHECK_EQ(WindowRect(handle), compactRect);
    CHECK_EQ(Topmost(handle), testCase.stillTopmost);
    CHECK_EQ(Serve("restore", handle, state, WindowSystem()),
             (std::vector<std::string>{"success"}));
    CHECK(!state.compact);
    CHECK_EQ(WindowRect(handle), normalRect);
    CHECK(!Topmost(handle));
  }
}
