// The main window over the stand-in engine: hidden until the first frame,
// DPI-scaled creation, the engine's view as its content, the start and
// teardown order, the engine's hook first, and the window class's life.

#include "lumo_window.h"
#include "test_engine.h"
#include "win_test.h"

#include <memory>

using namespace kivo::shell;
namespace engine = kivo::shell::test_engine;
using Log = std::vector<std::string>;

namespace {

// Returns without pumping messages, so the window is still hidden and no frame has been drawn. The
// engine is not reset here; the tests do that first.
std::unique_ptr<LumoWindow> Open(std::vector<std::string> arguments = {}) {
  auto window = std::make_unique<LumoWindow>(StartSettingsFromDataFolder(L"data", arguments));
  CHECK(window->OpenWindow(L"曜禾学堂", {10, 10}, {1280, 720}));
  return window;
}

RECT WindowRect(HWND window) {
  RECT frame{};
  GetWindowRect(window, &frame);
  return frame;
}

RECT ClientRect(HWND window) {
  RECT frame{};
  GetClientRect(window, &frame);
  return frame;
}

// The count is limited to the log's size, so a shorter log comes back whole instead of being read
// before its start.
Log Tail(const Log& log, size_t count) {
  return Log(log.end() - static_cast<long>(std::min(count, log.size())), log.end());
}

// Takes the message out of the queue, or it would still be there for the next case that looks for
// it.
bool QuitPosted() {
  MSG message;
  return PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE) != 0;
}

void CheckContentFillsClient(HWND window) {
  const HWND view = engine::GetState().view;
  CHECK(view != nullptr);
  CHECK(GetParent(view) == window);
  CHECK((GetWindowLongW(view, GWL_STYLE) & WS_CHILD) != 0);
  RECT inParent = WindowRect(view);
  // Turns the view's screen rectangle into the parent's client coordinates, passing the RECT as
  // two points. Only then can it be compared with the client rectangle, which starts at 0, 0.
  MapWindowPoints(HWND_DESKTOP, window, reinterpret_cast<POINT*>(&inParent), 2);
  CHECK_EQ(inParent, ClientRect(window));
}

}  // namespace

WIN_TEST(hidden_until_the_first_frame_then_shown_at_96_dpi) {
  engine::Reset();
  CHECK_EQ(EngineDpiForMonitor(MonitorFromPoint({10, 10}, MONITOR_DEFAULTTONEAREST)), 96u);
  auto window = Open({"一 二", "x"});
  const HWND handle = window->GetHandle();
  CHECK(!IsWindowVisible(handle));
  // Opening alone draws nothing; the first frame comes when messages are pumped below.
  CHECK_EQ(engine::GetState().framesDrawn, 0);

  CHECK(win_test::PumpUntil([&] { return IsWindowVisible(handle) != 0; }));
  CHECK_EQ(engine::GetState().framesDrawn, 1);
  CHECK_EQ(WindowRect(handle), (RECT{10, 10, 1290, 730}));
  CHECK(!IsZoomed(handle) && !IsIconic(handle));
  wchar_t title[32] = {};
  GetWindowTextW(handle, title, 32);
  CHECK(std::wstring(title) == L"曜禾学堂");
  CHECK_EQ(engine::GetState().settings.entryArguments, (Log{"一 二", "x"}));
  CHECK(engine::GetState().settings.applicationLibraryPath == L"data\\app.so");
}

WIN_TEST(start_order_and_the_view_as_content) {
  engine::Reset();
  auto window = Open();
  const RECT client = ClientRect(window->GetHandle());
  // Compares the whole log, so an extra or reordered step fails too. The controller gets the
  // client size rather than the outer 1280x720, then come the plugins and last the channel: six
  // entries, which later tests count on.
  CHECK_EQ(engine::GetState().log,
           (Log{"controller " + std::to_string(client.right) + "x" + std::to_string(client.bottom),
                "plugin connectivity", "plugin secret_store", "plugin speech",
                "plugin video_player", "channel kivo/video_window"}));
  CheckContentFillsClient(window->GetHandle());

  // SWP_NOMOVE makes the two zeros for the position meaningless; just the size changes.
  SetWindowPos(window->GetHandle(), nullptr, 0, 0, 800, 600, SWP_NOMOVE | SWP_NOZORDER);
  // The client area is narrower than the window because of its frame, so the check below tells a
  // view fitted to the client area from one given the window's size.
  CHECK_EQ(ClientRect(window->GetHandle()).right < 800, true);
  CheckContentFillsClient(window->GetHandle());
}

WIN_TEST(follows_the_rectangle_suggested_on_a_dpi_change) {
  engine::Reset();
  auto window = Open();
  // 960x540 is deliberately not 1280x720 scaled by 1.5, so a window that worked out its own size
  // instead of taking the suggestion would fail.
  RECT suggested{100, 50, 1060, 590};
  SendMessageW(window->GetHandle(), WM_DPICHANGED, MAKEWPARAM(144, 144),
               reinterpret_cast<LPARAM>(&suggested));
  CHECK_EQ(WindowRect(window->GetHandle()), suggested);
  CheckContentFillsClient(window->GetHandle());
}

WIN_TEST(engine_sees_messages_first) {
  constexpr UINT probe = WM_APP + 7;
  struct Case {
    bool consumeFontChange;
    bool fontsReloaded;
  };
  for (const Case testCase : {Case{false, true}, Case{true, false}}) {
    engine::Reset();
    auto window = Open();
    Log seen;
    // A returned value ends the message with that result; nullopt passes it on to the window's own
    // handling.
    engine::GetState().hook = [&](UINT message) -> std::optional<LRESULT> {
      if (message == probe) return 42;
      if (message == WM_FONTCHANGE && testCase.consumeFontChange) return 0;
      return std::nullopt;
    };
    // The 42 can only come from the hook, so it shows that the engine's answer is returned
    // unchanged.
    CHECK_EQ(SendMessageW(window->GetHandle(), probe, 0, 0), LRESULT{42});
    SendMessageW(window->GetHandle(), WM_FONTCHANGE, 0, 0);
    const Log& log = engine::GetState().log;
    // Fonts are reloaded in the window's own handling, so a hook that consumes the message has to
    // prevent it.
    CHECK_EQ(log.back() == "fonts reloaded", testCase.fontsReloaded);
    // The hook refers to locals of this iteration, so it is removed before the window's teardown
    // sends further messages.
    engine::GetState().hook = nullptr;
  }
}

WIN_TEST(closing_releases_channel_then_engine_and_quits_when_asked) {
  for (const bool quit : {true, false}) {
    engine::Reset();
    auto window = Open();
    window->SetQuitWhenClosed(quit);
    const HWND handle = window->GetHandle();
    const HWND view = engine::GetState().view;
    SendMessageW(handle, WM_CLOSE, 0, 0);
    CHECK(!IsWindow(handle));
    // The view is a child of the window and has to go with it.
    CHECK(!IsWindow(view));
    CHECK(window->GetHandle() == nullptr);
    // The channel goes before the controller whose messenger it is registered with.
    CHECK_EQ(Tail(engine::GetState().log, 2),
             (Log{"channel released kivo/video_window", "controller destroyed"}));
    CHECK_EQ(QuitPosted(), quit);
    window.reset();
    // Six entries from the start and two from closing. Destroying the object after its window has
    // closed must not release anything a second time.
    CHECK_EQ(engine::GetState().log.size(), size_t{8});
  }
}

WIN_TEST(destroying_the_object_tears_everything_down) {
  engine::Reset();
  auto window = Open();
  const HWND handle = window->GetHandle();
  window.reset();
  CHECK(!IsWindow(handle));
  CHECK_EQ(Tail(engine::GetState().log, 2),
           (Log{"channel released kivo/video_window", "controller destroyed"}));
  // Nothing asked for quitting here, so destroying the object must not end the message loop.
  CHECK(!QuitPosted());
}

WIN_TEST(reopening_replaces_the_earlier_window) {
  engine::Reset();
  auto window = Open();
  const HWND first = window->GetHandle();
  CHECK(window->OpenWindow(L"曜禾学堂", {10, 10}, {1280, 720}));
  CHECK(!IsWindow(first));
  CHECK(IsWindow(window->GetHandle()));
  const Log& log = engine::GetState().log;
  // Entries 0 to 5 are the first window's start. Its teardown has to follow directly at 6 and 7,
  // before the second window's controller is made.
  CHECK_EQ(Log(log.begin() + 6, log.begin() + 8),
           (Log{"channel released kivo/video_window", "controller destroyed"}));
  CheckContentFillsClient(window->GetHandle());
}

WIN_TEST(open_fails_when_the_view_cannot_be_made) {
  engine::Reset();
  engine::GetState().failCreation = true;
  LumoWindow window(StartSettingsFromDataFolder(L"data", {}));
  CHECK(!window.OpenWindow(L"曜禾学堂", {10, 10}, {1280, 720}));
  CHECK(!IsWindowVisible(window.GetHandle()));
  // A later message reaches no engine.
  SendMessageW(window.GetHandle(), WM_FONTCHANGE, 0, 0);
  // An empty log means that neither plugins nor the channel were set up, and that the font message
  // was not passed to a missing engine.
  CHECK(engine::GetState().log.empty());
}

WIN_TEST(window_class_lives_as_long_as_a_window_object) {
  engine::Reset();
  auto first = std::make_unique<Win32Window>();
  CHECK(first->OpenWindow(L"first", {10, 10}, {200, 100}));
  wchar_t className[64] = {};
  CHECK(GetClassNameW(first->GetHandle(), className, 64) > 0);
  // Asks the system for the class by the name read from the first window, so the test does not
  // depend on what the name is and can still ask once no window is left.
  const auto registered = [&] {
    WNDCLASSEXW info{};
    info.cbSize = sizeof(info);
    return GetClassInfoExW(GetModuleHandleW(nullptr), className, &info) != 0;
  };
  auto second = std::make_unique<Win32Window>();
  CHECK(second->OpenWindow(L"second", {20, 20}, {200, 100}));
  wchar_t secondClass[64] = {};
  GetClassNameW(second->GetHandle(), secondClass, 64);
  CHECK(std::wstring(secondClass) == className);

  // The window is destroyed before its object, so the object's end has to cope with a window that
  // is already gone.
  DestroyWindow(first->GetHandle());
  first.reset();
  CHECK(registered());
  // Its window closed, the second object still holds the class, also after
  // another object came and went.
  DestroyWindow(second->GetHandle());
  // No window of the class exists at this point. That it is still registered shows that the
  // objects are counted, not the windows.
  CHECK(registered());
  {
    Win32Window passing;
    CHECK(passing.OpenWindow(L"passing", {10, 10}, {200, 100}));
  }
  CHECK(registered());
  // The last object goes, and the class has to go with it.
  second.reset();
  CHECK(!registered());

  // And it comes back for the next window.
  Win32Window third;
  CHECK(third.OpenWindow(L"third", {10, 10}, {200, 100}));
  CHECK(registered());
}
