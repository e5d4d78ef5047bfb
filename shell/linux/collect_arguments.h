#pragma once

#include <string>
#include <vector>

namespace kivo::shell {

// The program's arguments without the program path, in order. An argument
// that is not valid UTF-8 becomes the empty text and keeps its place.
std::vector<std::string> collectArguments(int argc, const char* const* argv);

}  // namespace kivo::shell
