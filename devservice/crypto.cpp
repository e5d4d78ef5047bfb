/*
 * Produces random text and SHA-256 digests through OpenSSL. Random bytes come from fillRandom(),
 * which throws when the generator fails, so callers never go on with an unfilled buffer.
 */
#include "crypto.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <stdexcept>
#include <vector>

namespace kivo::dev {

namespace {

std::string toHex(const unsigned char* data, std::size_t size) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(size * 2);
  for (std::size_t i = 0; i < size; ++i) {
    // High half first: 0x3f becomes "3f".
    out.push_back(digits[data[i] >> 4]);
    out.push_back(digits[data[i] & 0x0f]);
  }
  return out;
}

void fillRandom(unsigned char* data, int size) {
  if (RAND_bytes(data, size) != 1) {
    throw std::runtime_error("random source failed");
  }
}

}  // namespace

std::string randomHex(int bytes) {
  std::vector<unsigned char> buffer(static_cast<std::size_t>(bytes));
  fillRandom(buffer.data(), bytes);
  return toHex(buffer.data(), buffer.size());
}

std::string randomDigits(int digits) {
  std::string out;
  while (static_cast<int>(out.size()) < digits) {
    unsigned char byte = 0;
    fillRandom(&byte, 1);
    // 250 is the largest multiple of 10 a byte can reach. Taking all 256 values would give 0 to 5
    // twenty-six chances each and 6 to 9 only twenty-five.
    if (byte < 250) {  // rejection keeps every digit equally likely
      out.push_back(static_cast<char>('0' + byte % 10));
    }
  }
  return out;
}

std::string sha256Hex(const std::string& text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  if (EVP_Digest(text.data(), text.size(), digest, &size, EVP_sha256(), nullptr) != 1) {
    throw std::runtime_error("digest failed");
  }
  return toHex(digest, size);
}

}  // namespace kivo::dev
