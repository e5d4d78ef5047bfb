// The compact video window's geometry as the Windows host computes it, and
// its rounding against the system's own MulDiv.

#include "../video_window_geometry_cases.h"
#include "common/video_window_geometry.h"
#include "win_test.h"

#include <ostream>

using namespace kivo::shell;

namespace kivo::shell {
// Sits in the namespace of WindowBox so that argument-dependent lookup finds it when a box is
// streamed from another namespace.
std::ostream& operator<<(std::ostream& out, const WindowBox& box) {
  return out << box.width << "x" << box.height << " at " << box.x << ", " << box.y;
}
}  // namespace kivo::shell

WIN_TEST(compact_box_table) {
  for (const auto& testCase : geometry_cases::cases) {
    std::printf("  case: %s\n", testCase.name);
    CHECK_EQ(compactVideoWindowBox(testCase.area, testCase.dpi), testCase.expected);
  }
}

WIN_TEST(scale_table_and_muldiv_agree) {
  for (const auto& scale : geometry_cases::scales) {
    // The two functions share one expected column, so a row that fails here and on the MulDiv line
    // points at the table, not at the scaling.
    CHECK_EQ(scaleToDpi(scale.value, scale.dpi), scale.expected);
    CHECK_EQ(MulDiv(scale.value, scale.dpi, 96), scale.expected);
  }
}

WIN_TEST(scale_matches_muldiv_across_dpis) {
  // The odd step of 7 reaches odd negative values, where rounding halves matters: -13 at 144 DPI
  // is -19.5, which MulDiv rounds away from zero to -20.
  for (int dpi = 0; dpi <= 480; ++dpi)
    for (int value = -1000; value <= 1000; value += 7)
      if (scaleToDpi(value, dpi) != MulDiv(value, dpi, 96))
        CHECK_EQ(scaleToDpi(value, dpi), MulDiv(value, dpi, 96));
}
