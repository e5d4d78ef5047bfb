/*
 * Keeps the list of test cases and runs them one after another on the main thread. The static
 * objects that WIN_TEST defines add their cases while the program starts, before main reads the
 * list. A failed check ends in Fail, whose exception main catches, so the next case still runs.
 * The pump functions serve only the calling thread's messages, so they belong on the thread that
 * made the windows.
 */
#include "win_test.h"

#include <cstdio>
#include <cstring>

namespace win_test {

namespace {

struct Case {
  const char* name;
  void (*run)();
};

// A local static is built on first use, so registrations from other source files can come in
// whatever order they are initialised.
std::vector<Case>& Cases() {
  static std::vector<Case> cases;
  return cases;
}

}  // namespace

Registration::Registration(const char* name, void (*run)()) { Cases().push_back({name, run}); }

void Fail(const char* file, int line, const std::string& what) {
  std::printf("  %s:%d: %s\n", file, line, what.c_str());
  std::fflush(stdout);
  throw CaseFailed{};
}

std::string Show(const RECT& rect) {
  std::ostringstream out;
  out << "(" << rect.left << ", " << rect.top << ")-(" << rect.right << ", " << rect.bottom << ") "
      << rect.right - rect.left << "x" << rect.bottom - rect.top;
  return out.str();
}

std::string Show(const std::string& text) { return "\"" + text + "\""; }

// The condition is tested before the clock, so one that already holds succeeds even with a timeout
// of 0.
bool PumpUntil(const std::function<bool()>& done, DWORD timeoutMs) {
  const ULONGLONG end = GetTickCount64() + timeoutMs;
  while (!done()) {
    if (GetTickCount64() > end) return false;
    MSG message;
    if (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    } else {
      // Waits at most 10 ms, so a condition that changes without a message is noticed too.
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
  }
  return true;
}

void PumpPending() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

std::string Utf8(const std::wstring& text) {
  if (text.empty()) return {};
  const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                       nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), utf8.data(), size,
                      nullptr, nullptr);
  return utf8;
}

}  // namespace win_test

bool operator==(const RECT& a, const RECT& b) { return EqualRect(&a, &b) != 0; }

// Runs every case, or only those named on the command line.
int main(int argc, char** argv) {
  int passed = 0;
  int failed = 0;
  for (const auto& testCase : win_test::Cases()) {
    bool wanted = argc < 2;
    for (int i = 1; i < argc; ++i) wanted = wanted || std::strcmp(argv[i], testCase.name) == 0;
    if (!wanted) continue;
    bool ok = true;
    try {
      testCase.run();
    } catch (const win_test::CaseFailed&) {
      ok = false;
    } catch (const std::exception& e) {
      std::printf("  unexpected exception: %s\n", e.what());
      ok = false;
    }
    std::printf("%s %s\n", ok ? "PASS" : "FAIL", testCase.name);
    std::fflush(stdout);
    (ok ? passed : failed) += 1;
  }
  std::printf("%d passed, %d failed\n", passed, failed);
  // A run in which no case matched the given names also answers 1.
  return failed == 0 && passed > 0 ? 0 : 1;
}
