// The arguments the program hands to the application: the system's
// splitting rules, the program path left out, strict UTF-8 with
// unconvertible elements kept as empty texts. The program's own command line
// is covered end to end by tst_win_program.

#include "collect_arguments.h"
#include "win_test.h"

#include <string>
#include <vector>

using kivo::shell::ArgumentsFromCommandLine;
using Arguments = std::vector<std::string>;

WIN_TEST(split_table) {
  struct Case {
    const wchar_t* commandLine;
    Arguments expected;
  };
  const Case cases[] = {
      {L"kivo_school.exe", {}},
      {L"\"C:\\Program Files\\kivo\\kivo_school.exe\" plain", {"plain"}},
      {L"kivo_school.exe \"a b\" plain", {"a b", "plain"}},
      {L"kivo_school.exe \"\" x", {"", "x"}},
      {L"kivo_school.exe 曜禾 学堂", {"曜禾", "学堂"}},
      {L"kivo_school.exe a\\\"b", {"a\"b"}},
      // An unpaired surrogate cannot be UTF-8: the empty text keeps its place.
      {L"kivo_school.exe \xD800 after", {"", "after"}},
      {L"kivo_school.exe x\xDC00y \"\xD83D\xDE00\"", {"", "\xF0\x9F\x98\x80"}},
  };
  for (const Case& testCase : cases)
    CHECK_EQ(ArgumentsFromCommandLine(testCase.commandLine), testCase.expected);
}

WIN_TEST(long_argument_is_cut_at_32767_units) {
  std::wstring commandLine = L"kivo_school.exe " + std::wstring(40000, L'a') + L" b";
  const Arguments arguments = ArgumentsFromCommandLine(commandLine.c_str());
  CHECK_EQ(arguments.size(), size_t{2});
  CHECK_EQ(arguments[0].size(), size_t{32767});
  CHECK_EQ(arguments[1], std::string("b"));
}
