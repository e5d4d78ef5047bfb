// The program as started by the system: the entry over the stand-in engine
// with the program's resources, run as a child process. Exit codes, the
// arguments the application receives, showing after the first frame, the
// DPI-scaled window and video window at 144 DPI, and the resources.

#include "win_test.h"

#include "single_instance.h"

#include <memory>
#include <string>
#include <thread>
#include <vector>

using Lines = std::vector<std::string>;

namespace {

// The host program is expected in this test's own folder: C:\t\a.exe gives
// C:\t\kivo_school_test_host.exe. Without a backslash, npos + 1 wraps to 0 and the bare file name
// is left.
std::wstring HostPath() {
  wchar_t path[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring host(path);
  return host.substr(0, host.find_last_of(L'\\') + 1) + L"kivo_school_test_host.exe";
}

// A file the child writes one of its standard streams to. Files rather than
// pipes: a process that inherits a pipe's end can hold its reader forever.
class CapturedStream {
 public:
  CapturedStream() {
    wchar_t folder[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, folder);
    // The 0 makes Windows pick a unique name and create the file, which CREATE_ALWAYS below then
    // reopens and truncates.
    GetTempFileNameW(folder, L"kvo", 0, path_);
    // TRUE marks the handle inheritable; without it the child could not write to the file.
    SECURITY_ATTRIBUTES inherit{sizeof(inherit), nullptr, TRUE};
    handle_ = CreateFileW(path_, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                          &inherit, CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY, nullptr);
  }
  ~CapturedStream() {
    // The handle was opened without delete sharing, so DeleteFileW would fail while it is still
    // open.
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
    DeleteFileW(path_);
  }
  HANDLE handle() const { return handle_; }
  std::string Text() const {
    std::string text;
    // The child's inherited handle shares this file position, which its writes have left at the
    // end. Rewinding would also move the place of further writes, so Finish reads only after
    // waiting for the process.
    SetFilePointer(handle_, 0, nullptr, FILE_BEGIN);
    char buffer[4096];
    DWORD read = 0;
    // At the end of a file ReadFile succeeds with zero bytes, so the count has to end the loop.
    while (ReadFile(handle_, buffer, sizeof(buffer), &read, nullptr) && read > 0)
      text.append(buffer, read);
    return text;
  }

 private:
  wchar_t path_[MAX_PATH] = {};
  HANDLE handle_ = INVALID_HANDLE_VALUE;
};

// Strips the carriage return that text-mode output adds and drops empty lines: "a\r\n\r\nb" gives
// {"a", "b"}. A last line without a newline is kept.
Lines SplitLines(const std::string& text) {
  Lines lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

struct Run {
  // Starts as a value the tests do not expect, so an exit code that could not be read is not taken
  // for success.
  DWORD exitCode = 0xFFFFFFFF;
  Lines out;
  std::string err;
};

// A start of the program with the given command-line tail, running on while
// the test goes on; ended when the object goes.
class Started {
 public:
  explicit Started(const std::wstring& arguments) {
    CHECK(out_.handle() != INVALID_HANDLE_VALUE && err_.handle() != INVALID_HANDLE_VALUE);
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    // Without this flag the three handles below would be ignored.
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = out_.handle();
    startup.hStdError = err_.handle();
    const std::wstring host = HostPath();
    // The path is quoted because it may contain spaces. The string is a modifiable copy, since
    // CreateProcessW may write to its command line.
    std::wstring commandLine = L"\"" + host + L"\" " + arguments;
    // The TRUE lets the child inherit the two file handles.
    CHECK(CreateProcessW(host.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                         nullptr, &startup, &process_));
  }
  // Ends a program that is still running, so a test that stops early leaves none behind.
  // Termination is asynchronous, hence the wait; out_ and err_ delete their files only after this
  // body.
  ~Started() {
    if (!Ended(0)) TerminateProcess(process_.hProcess, 99);
    WaitForSingleObject(process_.hProcess, 10000);
    CloseHandle(process_.hThread);
    CloseHandle(process_.hProcess);
  }
  Started(const Started&) = delete;
  Started& operator=(const Started&) = delete;

  // With 0 this only polls; the process handle stays signalled after the end, so it can be asked
  // repeatedly.
  bool Ended(DWORD waitMs) const {
    return WaitForSingleObject(process_.hProcess, waitMs) == WAIT_OBJECT_0;
  }
  DWORD ProcessId() const { return process_.dwProcessId; }
  // Waits for the end (a minute at most, then ends it with 99).
  Run Finish() {
    const bool ended = Ended(60000);
    if (!ended) TerminateProcess(process_.hProcess, 99);
    Run run;
    // TerminateProcess returns before the process is gone, so wait again before reading the exit
    // code and the files.
    WaitForSingleObject(process_.hProcess, 10000);
    GetExitCodeProcess(process_.hProcess, &run.exitCode);
    run.out = SplitLines(out_.Text());
    run.err = err_.Text();
    // Reported last, after the output has been collected and the process ended.
    if (!ended) win_test::Fail(__FILE__, __LINE__, "the program did not end within a minute");
    return run;
  }

 private:
  CapturedStream out_;
  CapturedStream err_;
  PROCESS_INFORMATION process_{};
};

// Starts the program with the given command-line tail and waits for it.
Run Start(const std::wstring& arguments) { return Started(arguments).Finish(); }

// The program's main window once that start shows it; null after 30 s.
HWND ShownWindowOf(const Started& start) {
  struct Search {
    DWORD process;
    HWND found;
  } search{start.ProcessId(), nullptr};
  // Captures nothing, so it converts to the plain function pointer EnumWindows takes; the search
  // state travels through the LPARAM instead. Returning FALSE stops the enumeration at the first
  // match.
  const auto find = [](HWND window, LPARAM data) -> BOOL {
    auto* s = reinterpret_cast<Search*>(data);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    wchar_t name[64] = {};
    GetClassNameW(window, name, 64);
    // The process id tells apart several running copies, whose windows share one class name.
    if (process == s->process && std::wstring(name) == L"KIVO_SCHOOL_WINDOW" &&
        IsWindowVisible(window)) {
      s->found = window;
      return FALSE;
    }
    return TRUE;
  };
  win_test::PumpUntil(
      [&] {
        EnumWindows(find, reinterpret_cast<LPARAM>(&search));
        return search.found != nullptr;
      },
      30000);
  return search.found;
}

// Closes the shown program as the user would; it ends with 0.
void Close(Started& start, HWND window) {
  PostMessageW(window, WM_CLOSE, 0, 0);
  CHECK_EQ(start.Finish().exitCode, DWORD{0});
}

const std::string plugins = " plugins=connectivity,secret_store,speech,video_player";

// Wine takes the system DPI from the user's "LogPixels" when a process
// starts; the value is put back afterwards.
class SystemDpi {
 public:
  // The object has to exist before the child starts and outlive it. The old value is read first,
  // because the write replaces it.
  explicit SystemDpi(DWORD dpi) {
    DWORD size = sizeof(previous_);
    hadValue_ = RegGetValueW(HKEY_CURRENT_USER, key, L"LogPixels", RRF_RT_REG_DWORD, nullptr,
                             &previous_, &size) == ERROR_SUCCESS;
    set_ = RegSetKeyValueW(HKEY_CURRENT_USER, key, L"LogPixels", REG_DWORD, &dpi, sizeof(dpi)) ==
           ERROR_SUCCESS;
  }
  ~SystemDpi() {
    // A value that was not there before is deleted rather than written back as 0, which leaves the
    // key as it was found.
    if (hadValue_)
      RegSetKeyValueW(HKEY_CURRENT_USER, key, L"LogPixels", REG_DWORD, &previous_,
                      sizeof(previous_));
    else
      RegDeleteKeyValueW(HKEY_CURRENT_USER, key, L"LogPixels");
  }
  bool set() const { return set_; }

 private:
  static constexpr const wchar_t* key = L"Control Panel\\Desktop";
  DWORD previous_ = 0;
  bool hadValue_ = false;
  bool set_ = false;
};

}  // namespace

WIN_TEST(exit_code_1_when_the_view_cannot_be_made) {
  const Run run = Start(L"--fail");
  CHECK_EQ(run.exitCode, DWORD{1});
  // The engine prints its arguments before it tries to make the view, so this one line appears
  // even though no window does.
  CHECK_EQ(run.out, (Lines{"arguments=[\"--fail\"]"}));
  CHECK(run.err.find("Failed to create view controller.") != std::string::npos);
}

WIN_TEST(shown_after_the_first_frame_and_closed_with_exit_0) {
  const Run run = Start(L"--close-when-shown \"一 二\" x");
  CHECK_EQ(run.exitCode, DWORD{0});
  // The complete output is compared, so a second "shown" line would fail the case too. The quoted
  // argument must arrive as one element with its space.
  CHECK_EQ(run.out, (Lines{"arguments=[\"--close-when-shown\",\"一 二\",\"x\"]",
                           "shown title=曜禾学堂 at=10,10 size=1280x720 topmost=0" + plugins}));
  CHECK_EQ(run.err, std::string());
}

WIN_TEST(argument_that_is_not_utf16_reaches_the_application_empty) {
  // A hex escape runs on as long as hex digits follow, so the space after \xD800 also ends the
  // escape.
  const Run run = Start(L"--close-when-shown \xD800 \"a b\"");
  CHECK_EQ(run.exitCode, DWORD{0});
  CHECK(!run.out.empty());
  CHECK_EQ(run.out.front(), std::string("arguments=[\"--close-when-shown\",\"\",\"a b\"]"));
}

WIN_TEST(video_window_at_96_dpi) {
  const Run run = Start(L"--probe-video-window");
  CHECK_EQ(run.exitCode, DWORD{0});
  // The compact window's far corner is 1462 + 438 = 1900 across and 620 + 400 = 1020 down. Restore
  // must bring back the first position and size and clear topmost.
  CHECK_EQ(run.out, (Lines{"arguments=[\"--probe-video-window\"]",
                           "shown title=曜禾学堂 at=10,10 size=1280x720 topmost=0" + plugins,
                           "compact=success at=1462,620 size=438x400 topmost=1",
                           "restore=success at=10,10 size=1280x720 topmost=0"}));
}

WIN_TEST(window_and_video_window_scaled_at_144_dpi) {
  // Has to stay alive across Start, because the child reads the DPI as it starts.
  const SystemDpi dpi(144);
  CHECK(dpi.set());
  const Run run = Start(L"--probe-video-window");
  CHECK_EQ(run.exitCode, DWORD{0});
  // 144 / 96 = 1.5, so 10 becomes 15, 1280x720 becomes 1920x1080 and 438x400 becomes 657x600. A
  // corner of 1920,1040 with a margin of 20, here 30, fits both cases: 1920 - 20 - 438 = 1462 and
  // 1920 - 30 - 657 = 1233.
  CHECK_EQ(run.out, (Lines{"arguments=[\"--probe-video-window\"]",
                           "shown title=曜禾学堂 at=15,15 size=1920x1080 topmost=0" + plugins,
                           "compact=success at=1233,410 size=657x600 topmost=1",
                           "restore=success at=15,15 size=1920x1080 topmost=0"}));
}

WIN_TEST(version_record) {
  const std::wstring host = HostPath();
  const DWORD size = GetFileVersionInfoSizeW(host.c_str(), nullptr);
  CHECK(size > 0);
  std::vector<char> data(size);
  CHECK(GetFileVersionInfoW(host.c_str(), 0, size, data.data()));

  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  // VerQueryValueW returns pointers into data, so the buffer must outlive fixed, translation and
  // the texts.
  CHECK(VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
  // Two 16-bit numbers are packed in each half: 0x00000001 is 0.1 and 0x00000005 is 0.5, together
  // 0.1.0.5. The text form below writes the same version as 0.1.0+5.
  CHECK_EQ(fixed->dwFileVersionMS, DWORD{0x00000001});
  CHECK_EQ(fixed->dwFileVersionLS, DWORD{0x00000005});
  CHECK_EQ(fixed->dwProductVersionMS, DWORD{0x00000001});
  CHECK_EQ(fixed->dwProductVersionLS, DWORD{0x00000005});

  WORD* translation = nullptr;
  CHECK(VerQueryValueW(data.data(), L"\\VarFileInfo\\Translation",
                       reinterpret_cast<void**>(&translation), &length));
  wchar_t block[64];
  // The string table is named by language and code page as eight hex digits; 0x0409 and 0x04b0
  // would give \StringFileInfo\040904b0\. The first translation pair is the one used.
  swprintf(block, 64, L"\\StringFileInfo\\%04x%04x\\", translation[0], translation[1]);
  const auto text = [&](const wchar_t* name) {
    wchar_t* value = nullptr;
    UINT units = 0;
    const std::wstring path = std::wstring(block) + name;
    if (!VerQueryValueW(data.data(), path.c_str(), reinterpret_cast<void**>(&value), &units))
      return std::string("<missing>");
    return win_test::Utf8(std::wstring(value));
  };
  CHECK_EQ(text(L"FileVersion"), std::string("0.1.0+5"));
  CHECK_EQ(text(L"ProductVersion"), std::string("0.1.0+5"));
  CHECK_EQ(text(L"ProductName"), std::string("曜禾学堂"));
  CHECK_EQ(text(L"FileDescription"), std::string("曜禾学堂"));
  CHECK_EQ(text(L"InternalName"), std::string("kivo_school"));
  CHECK_EQ(text(L"OriginalFilename"), std::string("kivo_school.exe"));
}

WIN_TEST(icon_101_in_seven_sizes) {
  // Mapped as data, so the host's resources can be read without running its code.
  const HMODULE host = LoadLibraryExW(HostPath().c_str(), nullptr,
                                      LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  CHECK(host != nullptr);
  const HRSRC group = FindResourceW(host, MAKEINTRESOURCEW(101), RT_GROUP_ICON);
  CHECK(group != nullptr);
  const auto* bytes = static_cast<const BYTE*>(LockResource(LoadResource(host, group)));
  CHECK(bytes != nullptr);
  // The group's header (reserved, type, count) and 14-byte entries.
  const auto word = [](const BYTE* at) { return static_cast<int>(at[0] | at[1] << 8); };
  const int count = word(bytes + 4);
  std::vector<std::string> sizes;
  for (int i = 0; i < count; ++i) {
    // The header takes 6 bytes, so entry 2 starts at 6 + 14 * 2 = 34. Bytes 0 and 1 hold width and
    // height, and the word at 6 holds the bits per pixel.
    const BYTE* entry = bytes + 6 + 14 * i;
    // One byte cannot hold 256, so the format stores that size as 0.
    const int side = entry[0] == 0 ? 256 : entry[0];
    sizes.push_back(std::to_string(side) + "x" + std::to_string(entry[1] == 0 ? 256 : entry[1]) +
                    "@" + std::to_string(word(entry + 6)));
  }
  CHECK_EQ(sizes, (std::vector<std::string>{"16x16@32", "24x24@32", "32x32@32", "48x48@32",
                                            "64x64@32", "128x128@32", "256x256@32"}));
  // The images decode, the largest included.
  for (const int side : {16, 48, 256}) {
    const HICON icon = static_cast<HICON>(
        LoadImageW(host, MAKEINTRESOURCEW(101), IMAGE_ICON, side, side, LR_DEFAULTCOLOR));
    CHECK(icon != nullptr);
    ICONINFO info{};
    CHECK(GetIconInfo(icon, &info));
    BITMAP bitmap{};
    GetObjectW(info.hbmColor, sizeof(bitmap), &bitmap);
    CHECK_EQ(bitmap.bmWidth, LONG{side});
    // GetIconInfo creates both bitmaps for the caller, who has to delete them apart from the icon.
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    DestroyIcon(icon);
  }
  FreeLibrary(host);
}

// One running program per user: a later start brings the running window to
// the front (restored from the task bar) and leaves with 0 without making a
// view of its own.
WIN_TEST(a_second_start_brings_the_running_window_to_the_front_and_exits_0) {
  // With no arguments the built-in application never closes itself, so the program keeps running
  // for the second start.
  Started first(L"");
  const HWND window = ShownWindowOf(first);
  CHECK(window != nullptr);
  // Minimized first, so the later check proves a restore as well as a change of foreground window.
  ShowWindow(window, SW_MINIMIZE);
  CHECK(win_test::PumpUntil([&] { return IsIconic(window) != FALSE; }));

  const Run second = Start(L"--close-when-shown");
  CHECK_EQ(second.exitCode, DWORD{0});
  // The engine prints its arguments on every creation attempt, so empty output shows that the
  // second start never got as far as making a view.
  CHECK_EQ(second.out, Lines{});
  CHECK(win_test::PumpUntil([&] { return !IsIconic(window) && GetForegroundWindow() == window; },
                            10000));
  CHECK(!first.Ended(0));
  Close(first, window);
}

WIN_TEST(starts_at_once_leave_one_running) {
  std::vector<std::unique_ptr<Started>> starts;
  // Held by pointer because Started can be neither copied nor moved. None of the four is waited
  // for here, so they compete for the lock.
  for (int i = 0; i < 4; ++i) starts.push_back(std::make_unique<Started>(L""));
  const auto ended = [&] {
    int count = 0;
    for (const auto& start : starts) count += start->Ended(0) ? 1 : 0;
    return count;
  };
  // Three ends are awaited, not four: the winner stays open. If all four ended, running would stay
  // null and the check below would fail.
  CHECK(win_test::PumpUntil([&] { return ended() == 3; }, 30000));
  Started* running = nullptr;
  for (const auto& start : starts) {
    if (!start->Ended(0)) {
      running = start.get();
      continue;
    }
    const Run run = start->Finish();
    CHECK_EQ(run.exitCode, DWORD{0});
    CHECK_EQ(run.out, Lines{});
  }
  CHECK(running != nullptr);
  const HWND window = ShownWindowOf(*running);
  CHECK(window != nullptr);
  Close(*running, window);
}

// The running program crashes while a later start is still trying to reach
// it (here: it holds the lock but has no window yet): the later start runs.
WIN_TEST(a_start_waiting_for_one_that_crashes_runs) {
  const HANDLE held = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  const HANDLE crash = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::thread holder([&] {
    // Created unowned and then taken by the wait, under the name the program itself uses, so the
    // start below finds the lock held.
    const HANDLE mutex =
        CreateMutexW(nullptr, FALSE, kivo::shell::SingleInstance::DefaultName().c_str());
    WaitForSingleObject(mutex, 0);
    SetEvent(held);
    WaitForSingleObject(crash, INFINITE);
    // The thread ends owning it, as a program that crashed would.
    CloseHandle(mutex);
  });
  // The start must not be launched before the lock is taken, or it would simply become the running
  // program.
  WaitForSingleObject(held, 10000);
  Started waiting(L"");
  // Gives the new start time to reach the held lock before the holder goes away.
  Sleep(500);
  SetEvent(crash);
  // Windows marks a mutex abandoned when its owning thread ends, and a waiter then gets ownership.
  // Joining makes sure that has happened.
  holder.join();
  CloseHandle(held);
  CloseHandle(crash);

  const HWND window = ShownWindowOf(waiting);
  CHECK(window != nullptr);
  // A further start that leaves silently with 0 shows that the waiting one has really taken over
  // the lock, not merely opened a window.
  const Run later = Start(L"--close-when-shown");
  CHECK_EQ(later.exitCode, DWORD{0});
  CHECK_EQ(later.out, Lines{});
  Close(waiting, window);
}
