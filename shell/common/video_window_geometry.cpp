/*
 * Scales the compact window's logical sizes to the monitor's DPI, then clamps size and position to
 * the work area, in integers throughout.
 */
#include "common/video_window_geometry.h"

#include <algorithm>
#include <cstdint>

namespace kivo::shell {

int scaleToDpi(int value, int dpi) {
  const std::int64_t product = std::int64_t(value) * dpi;
  // Integer division drops the fraction, so half of 96 is added first, with the product's sign:
  // 438 at 120 dpi gives (52560 + 48) / 96 = 548.
  const std::int64_t half = product < 0 ? -48 : 48;
  return int((product + half) / 96);
}

WindowBox compactVideoWindowBox(const WorkArea& area, int dpi) {
  const int margin = scaleToDpi(compactVideoMargin, dpi);
  const int width = std::min(scaleToDpi(compactVideoWidth, dpi), area.right - area.left);
  const int height = std::min(scaleToDpi(compactVideoHeight, dpi), area.bottom - area.top);
  return WindowBox{std::max(area.left, area.right - width - margin),
                   std::max(area.top, area.bottom - height - margin), width, height};
}

}  // namespace kivo::shell
