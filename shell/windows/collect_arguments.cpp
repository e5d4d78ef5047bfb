/*
 * Splits the wide command line with the system's parser and converts each argument after the
 * program path to UTF-8.
 */
#include "collect_arguments.h"

#include <windows.h>

#include <shellapi.h>

namespace kivo::shell {

namespace {

// Strict conversion of at most 32767 UTF-16 units: anything that is not
// well-formed gives the empty text.
std::string Utf8FromUtf16(const wchar_t* text) {
  constexpr int maxUnits = 32767;
  const int units = static_cast<int>(wcsnlen(text, maxUnits));
  // Returned early because WideCharToMultiByte treats a length of zero as an error.
  if (units == 0) return {};
  // The first call only measures. With an explicit length no terminator is counted, so size is
  // exactly the text's bytes.
  const int size =
      WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, units, nullptr, 0, nullptr, nullptr);
  if (size <= 0) return {};
  std::string utf8(static_cast<size_t>(size), '\0');
  if (WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, units, utf8.data(), size, nullptr,
                          nullptr) != size)
    return {};
  return utf8;
}

}  // namespace

std::vector<std::string> ArgumentsFromCommandLine(const wchar_t* commandLine) {
  int count = 0;
  wchar_t** split = CommandLineToArgvW(commandLine, &count);
  if (!split) return {};
  std::vector<std::string> arguments;
  for (int i = 1; i < count; ++i) arguments.push_back(Utf8FromUtf16(split[i]));
  // The system returns the pointer array and its strings as one block, so a single LocalFree
  // releases everything.
  LocalFree(split);
  return arguments;
}

std::vector<std::string> CollectArguments() { return ArgumentsFromCommandLine(GetCommandLineW()); }

}  // namespace kivo::shell
