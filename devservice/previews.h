#pragma once

#include "content.h"

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace kivo::dev {

// The lessons' preview videos: one MP4 per unit, "<unit id>.mp4" in a folder,
// or a single file served for every lesson. A file is read on first use and
// kept; one that is missing, too large or no MP4 movie is not served.
class PreviewVideos {
 public:
  static constexpr std::size_t kMaxBytes = 64u << 20;

  struct Clip {
    std::string bytes;
    double seconds = 0;  // the movie's own length
  };

  // A non-empty `file` is served for every lesson; otherwise each lesson gets
  // its unit's clip from `folder`.
  PreviewVideos(std::string folder, std::string file);

  // A lesson's clip: its unit's, else that of the first unit of its volume
  // (a review unit added by a later catalogue revision has none of its own).
  std::shared_ptr<const Clip> clip(const Content::LessonRef& lesson);

 private:
  std::shared_ptr<const Clip> load(const std::string& path);

  std::string folder_;
  std::string file_;
  std::mutex mutex_;
  std::map<std::string, std::shared_ptr<const Clip>> loaded_;
};

// The presentation length in seconds that an MP4's movie header ("moov" >
// "mvhd") gives; none when a box runs past the end, there is no movie header
// or its time scale is zero.
std::optional<double> mp4Seconds(std::string_view bytes);

}  // namespace kivo::dev
