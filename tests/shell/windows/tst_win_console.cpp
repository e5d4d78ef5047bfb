// The console the program opens for itself when it runs under a debugger
// without one: standard output and standard error, C and C++ alike, reach
// the new console.

#include "console.h"
#include "test_engine.h"
#include "win_test.h"

#include <io.h>
#include <cstdio>
#include <iostream>
#include <string>

namespace engine = kivo::shell::test_engine;

namespace {

// The console's visible text, row after row.
std::wstring ConsoleText() {
  const HANDLE screen =
      CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_EXISTING, 0, nullptr);
  CONSOLE_SCREEN_BUFFER_INFO info{};
  std::wstring text;
  if (screen != INVALID_HANDLE_VALUE && GetConsoleScreenBufferInfo(screen, &info)) {
    const DWORD cells = static_cast<DWORD>(info.dwSize.X) * 8;
    text.resize(cells);
    DWORD read = 0;
    ReadConsoleOutputCharacterW(screen, text.data(), cells, COORD{0, 0}, &read);
    text.resize(read);
  }
  if (screen != INVALID_HANDLE_VALUE) CloseHandle(screen);
  return text;
}

}  // namespace

WIN_TEST(new_console_receives_standard_output_and_error) {
  engine::Reset();
  // This program's own output goes to the test runner; keep it for after.
  std::fflush(stdout);
  std::fflush(stderr);
  const int savedOut = _dup(1);
  const int savedErr = _dup(2);
  const HANDLE savedOutHandle = GetStdHandle(STD_OUTPUT_HANDLE);
  const HANDLE savedErrHandle = GetStdHandle(STD_ERROR_HANDLE);
  FreeConsole();

  kivo::shell::CreateAndAttachConsole();
  const bool haveConsole = GetConsoleWindow() != nullptr || GetConsoleCP() != 0;
  std::printf("printf to the console\n");
  std::fflush(stdout);
  std::cout << "cout to the console" << std::endl;
  std::fprintf(stderr, "stderr to the console\n");
  std::fflush(stderr);
  const std::wstring text = ConsoleText();
  FreeConsole();

  std::fflush(stdout);
  _dup2(savedOut, 1);
  _dup2(savedErr, 2);
  SetStdHandle(STD_OUTPUT_HANDLE, savedOutHandle);
  SetStdHandle(STD_ERROR_HANDLE, savedErrHandle);

  CHECK(haveConsole);
  for (const wchar_t* line :
       {L"printf to the console", L"cout to the console", L"stderr to the console"}) {
    if (text.find(line) == std::wstring::npos)
      win_test::Fail(__FILE__, __LINE__, "missing on the console: " + win_test::Utf8(line));
  }
  CHECK_EQ(engine::GetState().streamResyncs, 1);
}
