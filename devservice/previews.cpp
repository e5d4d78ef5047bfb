/*
 * Finds the preview clip for a lesson, loads it into memory and measures its length from the MP4
 * boxes. clip() chooses the path and load() reads the file, which is accepted only if mp4Seconds()
 * can find a length. Loaded clips stay in a map shared by all callers and guarded by the mutex
 * that clip() takes.
 */
#include "previews.h"

#include <cstdint>
#include <fstream>

namespace kivo::dev {

namespace {

// The caller makes sure that at + width lies within the bytes.
std::uint64_t bigEndian(std::string_view bytes, std::size_t at, std::size_t width) {
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < width; ++i) {
    // Without the cast, a byte from 0x80 up could be sign-extended and overwrite the higher bits.
    value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
  }
  return value;
}

// The body of the first box of `type` directly inside `bytes`.
std::optional<std::string_view> findBox(std::string_view bytes, std::string_view type) {
  std::size_t at = 0;
  while (bytes.size() - at >= 8) {
    std::uint64_t size = bigEndian(bytes, at, 4);
    std::size_t header = 8;
    // A size of 1 means that the real size follows the type as an 8-byte number.
    if (size == 1) {
      if (bytes.size() - at < 16) {
        return std::nullopt;
      }
      size = bigEndian(bytes, at + 8, 8);
      header = 16;
    } else if (size == 0) {
      size = bytes.size() - at;  // the box runs to the end
    }
    // This keeps `at` within the bytes, so the subtraction in the loop condition can't wrap, and
    // makes each step at least 8 bytes long, so the loop ends.
    if (size < header || size > bytes.size() - at) {
      return std::nullopt;
    }
    if (bytes.substr(at + 4, 4) == type) {
      return bytes.substr(at + header, static_cast<std::size_t>(size) - header);
    }
    at += static_cast<std::size_t>(size);
  }
  return std::nullopt;
}

}  // namespace

std::optional<double> mp4Seconds(std::string_view bytes) {
  const std::optional<std::string_view> movie = findBox(bytes, "moov");
  if (!movie) {
    return std::nullopt;
  }
  const std::optional<std::string_view> header = findBox(*movie, "mvhd");
  if (!header || header->empty()) {
    return std::nullopt;
  }
  // Version 0 has 4-byte times and duration, version 1 8-byte ones; both
  // start with the version and three bytes of flags.
  const bool wide = (*header)[0] == 1;
  const std::size_t times = wide ? 8 : 4;
  const std::size_t scaleAt = 4 + 2 * times;
  // Version 0 has its scale at 12 and duration at 16, so it needs 20 bytes; version 1 has them at
  // 20 and 24 and needs 32.
  if (header->size() < scaleAt + 4 + times) {
    return std::nullopt;
  }
  const std::uint64_t scale = bigEndian(*header, scaleAt, 4);
  const std::uint64_t duration = bigEndian(*header, scaleAt + 4, times);
  if (scale == 0) {
    return std::nullopt;
  }
  return static_cast<double>(duration) / static_cast<double>(scale);
}

PreviewVideos::PreviewVideos(std::string folder, std::string file)
    : folder_(std::move(folder)), file_(std::move(file)) {}

std::shared_ptr<const PreviewVideos::Clip> PreviewVideos::clip(const Content::LessonRef& lesson) {
  std::lock_guard lock(mutex_);
  // The single file has no fallback: if it can't be loaded, the folder is not tried.
  if (!file_.empty()) {
    return load(file_);
  }
  if (folder_.empty()) {
    return nullptr;
  }
  if (auto own = load(folder_ + "/" + lesson.unit->id + ".mp4")) {
    return own;
  }
  if (lesson.volume->units.empty()) {
    return nullptr;
  }
  return load(folder_ + "/" + lesson.volume->units.front().id + ".mp4");
}

// Call with mutex_ held. Failures are not remembered, so a file added later is found on the next
// request, while a loaded one is not read again.
std::shared_ptr<const PreviewVideos::Clip> PreviewVideos::load(const std::string& path) {
  if (const auto found = loaded_.find(path); found != loaded_.end()) {
    return found->second;
  }
  std::ifstream file(path, std::ios::binary | std::ios::ate);
  if (!file) {
    return nullptr;
  }
  const std::streamoff size = file.tellg();
  // tellg() gives the size because the file was opened at its end; it is -1 on failure.
  if (size <= 0 || static_cast<std::uint64_t>(size) > kMaxBytes) {
    return nullptr;
  }
  auto clip = std::make_shared<Clip>();
  clip->bytes.resize(static_cast<std::size_t>(size));
  file.seekg(0);
  if (!file.read(clip->bytes.data(), size)) {
    return nullptr;
  }
  const std::optional<double> seconds = mp4Seconds(clip->bytes);
  if (!seconds) {
    return nullptr;
  }
  clip->seconds = *seconds;
  loaded_.emplace(path, clip);
  return clip;
}

}  // namespace kivo::dev
