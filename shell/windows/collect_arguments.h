#pragma once

#include <string>
#include <vector>

namespace kivo::shell {

// The process's command-line arguments without the program path, each as
// UTF-8. An argument that is not valid UTF-16 becomes the empty text and
// keeps its place.
std::vector<std::string> CollectArguments();

// The same for a given command line, split by the system's rules.
std::vector<std::string> ArgumentsFromCommandLine(const wchar_t* commandLine);

}  // namespace kivo::shell
