// The title bar follows "AppsUseLightTheme": dark when it is 0, light
// otherwise, untouched when it cannot be read, and matched again when the
// system reports a colourisation change. Runs beside a recording
// dwmapi.dll that keeps what each window asked for.

#include "win32_window.h"
#include "win_test.h"

#include <optional>

using kivo::shell::Win32Window;

namespace {

constexpr const wchar_t* personalize =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
// DarkModeRequests counts only entries with this attribute, so anything else a window asks of the
// DLL does not disturb the expected lists.
constexpr DWORD useImmersiveDarkMode = 20;

using RecordedAttribute = BOOL (*)(int, HWND*, DWORD*, BOOL*);

// GetModuleHandleW only finds a DLL that is already in the process; it does not load one. The
// answer is null without the DLL or its export, and DarkModeRequests calls it without a null test,
// so each case checks it first.
RecordedAttribute Recorder() {
  const HMODULE dwmapi = GetModuleHandleW(L"dwmapi.dll");
  auto recorder = reinterpret_cast<RecordedAttribute>(
      reinterpret_cast<void*>(dwmapi ? GetProcAddress(dwmapi, "RecordedAttribute") : nullptr));
  if (!recorder) std::printf("  the recording dwmapi.dll was not loaded (DLL override missing?)\n");
  return recorder;
}

// The dark-mode values asked for this window, in order.
std::vector<BOOL> DarkModeRequests(HWND window) {
  std::vector<BOOL> values;
  HWND requested = nullptr;
  DWORD attribute = 0;
  BOOL value = FALSE;
  // The index runs over the requests of all windows until the recorder answers FALSE, hence the
  // filter on the handle.
  for (int i = 0; Recorder()(i, &requested, &attribute, &value); ++i)
    if (requested == window && attribute == useImmersiveDarkMode) values.push_back(value);
  return values;
}

// Sets the theme value for one case and puts the earlier one back.
class ThemeValue {
 public:
  ThemeValue() {
    DWORD size = sizeof(previous_);
    hadValue_ = RegGetValueW(HKEY_CURRENT_USER, personalize, L"AppsUseLightTheme", RRF_RT_REG_DWORD,
                             nullptr, &previous_, &size) == ERROR_SUCCESS;
  }
  // Also runs when a failed check throws, since main catches CaseFailed and the stack unwinds. A
  // value that was not there before is removed again.
  ~ThemeValue() {
    if (hadValue_)
      RegSetKeyValueW(HKEY_CURRENT_USER, personalize, L"AppsUseLightTheme", REG_DWORD, &previous_,
                      sizeof(previous_));
    else
      Remove();
  }
  void SetNumber(DWORD value) {
    CHECK_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, personalize, L"AppsUseLightTheme", REG_DWORD,
                             &value, sizeof(value)),
             LONG{ERROR_SUCCESS});
  }
  // The size is in bytes and includes the terminator: L"0" gives (1 + 1) * 2 = 4, as many as a
  // DWORD has, so only the type tells the two apart.
  void SetText(const wchar_t* text) {
    CHECK_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, personalize, L"AppsUseLightTheme", REG_SZ, text,
                             static_cast<DWORD>((wcslen(text) + 1) * sizeof(wchar_t))),
             LONG{ERROR_SUCCESS});
  }
  void Remove() { RegDeleteKeyValueW(HKEY_CURRENT_USER, personalize, L"AppsUseLightTheme"); }

 private:
  DWORD previous_ = 0;
  bool hadValue_ = false;
};

}  // namespace

WIN_TEST(title_bar_follows_the_app_theme_value) {
  CHECK(Recorder() != nullptr);
  struct Case {
    const char* name;
    std::optional<DWORD> number;
    const wchar_t* text;
    std::vector<BOOL> expected;
  };
  // An empty expected list means no request at all, which differs from a request for FALSE.
  const Case cases[] = {
      {"dark apps", 0u, nullptr, {TRUE}},
      {"light apps", 1u, nullptr, {FALSE}},
      {"any other number is light", 2u, nullptr, {FALSE}},
      {"no value: system default", std::nullopt, nullptr, {}},
      {"not a double word: system default", std::nullopt, L"0", {}},
  };
  for (const Case& testCase : cases) {
    std::printf("  case: %s\n", testCase.name);
    ThemeValue theme;
    // Clears what the machine had, so that the cases that set no number start without a value. The
    // value must be in place before OpenWindow, which is when the first request is expected.
    theme.Remove();
    if (testCase.number) theme.SetNumber(*testCase.number);
    if (testCase.text) theme.SetText(testCase.text);
    Win32Window window;
    CHECK(window.OpenWindow(L"theme", {10, 10}, {300, 200}));
    CHECK_EQ(DarkModeRequests(window.GetHandle()), testCase.expected);
  }
}

WIN_TEST(colourisation_change_matches_the_title_bar_again) {
  CHECK(Recorder() != nullptr);
  ThemeValue theme;
  theme.SetNumber(1);
  Win32Window window;
  CHECK(window.OpenWindow(L"theme", {10, 10}, {300, 200}));
  theme.SetNumber(0);
  // Sent, not posted: the window belongs to this thread, so its procedure has finished before the
  // next SetNumber changes the value.
  SendMessageW(window.GetHandle(), WM_DWMCOLORIZATIONCOLORCHANGED, 0, 0);
  theme.SetNumber(1);
  SendMessageW(window.GetHandle(), WM_DWMCOLORIZATIONCOLORCHANGED, 0, 0);
  // FALSE comes from opening with 1, TRUE from the message after 0, and the last FALSE from the
  // message after 1.
  CHECK_EQ(DarkModeRequests(window.GetHandle()), (std::vector<BOOL>{FALSE, TRUE, FALSE}));
}
