/*
 * Draws a string of digits as a PNG and turns bytes into Base64 text. The picture is painted in
 * layers into one RGB buffer: background, noise lines, digits, then dots, each covering what lies
 * beneath. The finished buffer is cut into rows, wrapped in a zlib stream and written out as PNG
 * chunks with their checksums. The functions here keep no state between calls apart from constant
 * tables.
 */
#include "captcha_image.h"

#include "crypto.h"

#include <array>
#include <cstdint>
#include <random>
#include <vector>

namespace kivo::dev {

namespace {

// At these sizes four digits take 4 * 25 + 3 * 10 = 130 of the 168 pixels and five take 165; six
// would need 200 and lose their outer edges.
constexpr int kWidth = 168;
constexpr int kHeight = 58;
constexpr int kScale = 5;

// 5×7 glyphs of the digits, one row per byte, the low five bits from left.
constexpr std::array<std::array<std::uint8_t, 7>, 10> kGlyphs = {{
    {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E},  // 0
    {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E},  // 1
    {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F},  // 2
    {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E},  // 3
    {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02},  // 4
    {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E},  // 5
    {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E},  // 6
    {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08},  // 7
    {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E},  // 8
    {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C},  // 9
}};

struct Image {
  std::vector<std::uint8_t> rgb = std::vector<std::uint8_t>(kWidth * kHeight * 3);
  // Pixels outside the picture are dropped, so callers may draw shifted glyphs without clipping
  // them first.
  void set(int x, int y, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    if (x < 0 || y < 0 || x >= kWidth || y >= kHeight) {
      return;
    }
    const std::size_t i = (static_cast<std::size_t>(y) * kWidth + static_cast<std::size_t>(x)) * 3;
    rgb[i] = r;
    rgb[i + 1] = g;
    rgb[i + 2] = b;
  }
};

// Table-driven CRC-32 as PNG uses it. Because the value is inverted on entry and on exit, the
// result of one call can be passed as crc to continue over further bytes.
std::uint32_t crc32(const std::uint8_t* data, std::size_t size, std::uint32_t crc = 0) {
  static const auto table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t n = 0; n < 256; ++n) {
      std::uint32_t c = n;
      for (int k = 0; k < 8; ++k) {
        c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      }
      t[n] = c;
    }
    return t;
  }();
  crc = ~crc;
  for (std::size_t i = 0; i < size; ++i) {
    crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
  }
  return ~crc;
}

// Big-endian, as PNG and the zlib trailer need it: 168 becomes 00 00 00 A8.
void put32(std::string& out, std::uint32_t v) {
  out.push_back(static_cast<char>(v >> 24));
  out.push_back(static_cast<char>(v >> 16));
  out.push_back(static_cast<char>(v >> 8));
  out.push_back(static_cast<char>(v));
}

// The length counts the data alone, while the CRC covers type and data. type must point to at
// least four characters.
void chunk(std::string& png, const char* type, const std::string& data) {
  put32(png, static_cast<std::uint32_t>(data.size()));
  std::string body = std::string(type, 4) + data;
  png += body;
  put32(png, crc32(reinterpret_cast<const std::uint8_t*>(body.data()), body.size()));
}

// A zlib stream of stored (uncompressed) deflate blocks: the picture is small
// and this keeps the encoder self-contained.
std::string zlibStored(const std::string& raw) {
  std::string out = "\x78\x01";
  // The two halves of the Adler-32 checksum, taken over the uncompressed bytes.
  std::uint32_t a = 1;
  std::uint32_t b = 0;
  for (const char c : raw) {
    a = (a + static_cast<std::uint8_t>(c)) % 65521;
    b = (b + a) % 65521;
  }
  std::size_t pos = 0;
  // A block's length field has 16 bits, hence the limit of 65535. The condition comes last so that
  // empty input still yields the one final block a stream needs. The picture's 58 * 505 = 29290
  // bytes fit in a single block.
  do {
    const std::size_t len = std::min<std::size_t>(65535, raw.size() - pos);
    const bool last = pos + len == raw.size();
    out.push_back(static_cast<char>(last ? 1 : 0));
    // The length goes low byte first, followed by its complement; decoders reject a block where
    // the two disagree.
    out.push_back(static_cast<char>(len & 0xFF));
    out.push_back(static_cast<char>(len >> 8));
    out.push_back(static_cast<char>(~len & 0xFF));
    out.push_back(static_cast<char>((~len >> 8) & 0xFF));
    out.append(raw, pos, len);
    pos += len;
  } while (pos < raw.size());
  put32(out, (b << 16) | a);
  return out;
}

std::string encodePng(const Image& image) {
  std::string png = "\x89PNG\r\n\x1a\n";
  std::string header;
  put32(header, kWidth);
  put32(header, kHeight);
  // The size is passed because the literal contains zero bytes, at the first of which it would
  // otherwise end.
  header += std::string("\x08\x02\x00\x00\x00", 5);  // 8-bit RGB, no interlace
  chunk(png, "IHDR", header);
  std::string raw;
  raw.reserve(static_cast<std::size_t>(kHeight) * (kWidth * 3 + 1));
  for (int y = 0; y < kHeight; ++y) {
    raw.push_back('\0');  // filter: none
    raw.append(reinterpret_cast<const char*>(&image.rgb[static_cast<std::size_t>(y) * kWidth * 3]),
               kWidth * 3);
  }
  chunk(png, "IDAT", zlibStored(raw));
  chunk(png, "IEND", "");
  return png;
}

}  // namespace

std::string captchaPng(const std::string& digits) {
  std::mt19937 rng(static_cast<std::uint32_t>(std::stoul(randomHex(4), nullptr, 16)));
  auto pick = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  Image image;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      image.set(x, y, 0xF4, 0xF7, 0xFB);
    }
  }
  // Faint noise lines behind the digits.
  for (int line = 0; line < 5; ++line) {
    const int y0 = pick(0, kHeight - 1);
    const int y1 = pick(0, kHeight - 1);
    for (int x = 0; x < kWidth; ++x) {
      // Integer interpolation: with y0 = 10 and y1 = 50, column 84 lands on row 10 + 40 * 84 / 168
      // = 30.
      image.set(x, y0 + (y1 - y0) * x / kWidth, 0xB8, 0xC6, 0xD8);
    }
  }
  const int glyphWidth = 5 * kScale;
  const int gap = 10;
  const int total =
      static_cast<int>(digits.size()) * glyphWidth + (static_cast<int>(digits.size()) - 1) * gap;
  // Negative when the digits are wider than the picture; set() then clips both sides.
  int left = (kWidth - total) / 2;
  for (const char d : digits) {
    // The modulo keeps the index inside the table for a character that is not a digit, too.
    const auto& glyph = kGlyphs[static_cast<std::size_t>(d - '0') % 10];
    // Between 7 and 15, so the 35 rows of a glyph stay inside the picture.
    const int top = (kHeight - 7 * kScale) / 2 + pick(-4, 4);
    const int shift = left + pick(-2, 2);
    const auto r = static_cast<std::uint8_t>(pick(0x20, 0x50));
    for (int row = 0; row < 7; ++row) {
      for (int col = 0; col < 5; ++col) {
        // Bit 4 is the leftmost column: 0x0C sets columns 1 and 2.
        if (!(glyph[static_cast<std::size_t>(row)] & (0x10 >> col))) {
          continue;
        }
        for (int dy = 0; dy < kScale; ++dy) {
          for (int dx = 0; dx < kScale; ++dx) {
            image.set(shift + col * kScale + dx, top + row * kScale + dy, r, 0x3A, 0x6E);
          }
        }
      }
    }
    left += glyphWidth + gap;
  }
  for (int dot = 0; dot < 160; ++dot) {
    image.set(pick(0, kWidth - 1), pick(0, kHeight - 1), 0x7A, 0x8C, 0xA6);
  }
  return encodePng(image);
}

std::string base64(const std::string& bytes) {
  static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    const std::uint32_t n = (static_cast<std::uint8_t>(bytes[i]) << 16) |
                            (static_cast<std::uint8_t>(bytes[i + 1]) << 8) |
                            static_cast<std::uint8_t>(bytes[i + 2]);
    out.push_back(alphabet[(n >> 18) & 63]);
    out.push_back(alphabet[(n >> 12) & 63]);
    out.push_back(alphabet[(n >> 6) & 63]);
    out.push_back(alphabet[n & 63]);
  }
  // One or two bytes remain. The byte 0x4D alone gives indices 19 and 16, so "TQ==".
  if (i < bytes.size()) {
    std::uint32_t n = static_cast<std::uint8_t>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) {
      n |= static_cast<std::uint8_t>(bytes[i + 1]) << 8;
    }
    out.push_back(alphabet[(n >> 18) & 63]);
    out.push_back(alphabet[(n >> 12) & 63]);
    out.push_back(i + 1 < bytes.size() ? alphabet[(n >> 6) & 63] : '=');
    out.push_back('=');
  }
  return out;
}

}  // namespace kivo::dev
