#pragma once

#include <string>

namespace kivo::dev {

// A PNG picture (RGB, 168×58) of the digits with a little noise.
std::string captchaPng(const std::string& digits);
// RFC 4648 Base64 with padding.
std::string base64(const std::string& bytes);

}  // namespace kivo::dev
