#pragma once

#include <string>

namespace kivo::dev {

// Hex text of `bytes` random bytes from OpenSSL's generator.
std::string randomHex(int bytes);
// A random decimal code of `digits` digits (leading zeros kept).
std::string randomDigits(int digits);
// Lower-case hex SHA-256 of the text.
std::string sha256Hex(const std::string& text);

}  // namespace kivo::dev
