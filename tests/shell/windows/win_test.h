#pragma once

// A small harness for the shell's Win32 tests, which run under Wine where no
// Qt is available. A failed check ends its case; the program prints one line
// per case and a closing "N passed, N failed" line, and answers 1 when any
// case failed.

#include <windows.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace win_test {

struct CaseFailed {};

void Fail(const char* file, int line, const std::string& what);

struct Registration {
  Registration(const char* name, void (*run)());
};

template <typename T>
std::string Show(const T& value) {
  std::ostringstream out;
  out << value;
  return out.str();
}
std::string Show(const RECT& rect);
std::string Show(const std::string& text);
inline std::string Show(const char* text) { return Show(std::string(text)); }
template <typename T>
std::string Show(const std::vector<T>& values) {
  std::string shown = "[";
  for (size_t i = 0; i < values.size(); ++i) shown += (i ? ", " : "") + Show(values[i]);
  return shown + "]";
}

// Runs the thread's messages until done answers true or the time is up;
// answers done().
bool PumpUntil(const std::function<bool()>& done, DWORD timeoutMs = 5000);
// Runs the messages that are waiting now.
void PumpPending();

// UTF-8 of a UTF-16 text.
std::string Utf8(const std::wstring& text);

}  // namespace win_test

bool operator==(const RECT& a, const RECT& b);

#define WIN_TEST(name)                                                  \
  static void name();                                                   \
  static const win_test::Registration name##_registration(#name, name); \
  static void name()

#define CHECK(condition) \
  ((condition) ? void() : win_test::Fail(__FILE__, __LINE__, "CHECK(" #condition ")"))

#define CHECK_EQ(actual, expected)                                              \
  do {                                                                          \
    const auto& check_actual_ = (actual);                                       \
    const auto& check_expected_ = (expected);                                   \
    if (!(check_actual_ == check_expected_))                                    \
      win_test::Fail(__FILE__, __LINE__,                                        \
                     std::string(#actual " == " #expected "\n    actual:   ") + \
                         win_test::Show(check_actual_) +                        \
                         "\n    expected: " + win_test::Show(check_expected_)); \
  } while (false)
