#pragma once

// Where the compact video window goes for a given work area and DPI. Shared
// by the native test and the one that runs under Wine.

#include "common/video_window_geometry.h"

namespace kivo::shell::geometry_cases {

struct Case {
  const char* name;
  WorkArea area;
  int dpi;
  WindowBox expected;
};

inline constexpr Case cases[] = {
    {"96 dpi, taskbar at the bottom", {0, 0, 1920, 1040}, 96, {1462, 620, 438, 400}},
    {"144 dpi, margin 30", {0, 0, 1920, 1040}, 144, {1233, 410, 657, 600}},
    // 438 × 1.25 = 547.5 and 20 × 1.25 = 25: halves round up.
    {"120 dpi, halves round up", {0, 0, 1920, 1040}, 120, {1347, 515, 548, 500}},
    {"work area smaller than the window", {0, 0, 400, 300}, 96, {0, 0, 400, 300}},
    {"narrow work area: width fits, margin does not", {0, 0, 450, 1000}, 96, {0, 580, 438, 400}},
    {"monitor left of the primary", {-1920, 0, 0, 1040}, 96, {-458, 620, 438, 400}},
    {"monitor above the primary", {0, -1080, 1920, 0}, 96, {1462, -420, 438, 400}},
    {"small monitor left of the primary", {-400, -300, 0, 0}, 144, {-400, -300, 400, 300}},
};

struct Scale {
  int value;
  int dpi;
  int expected;
};

inline constexpr Scale scales[] = {
    {438, 96, 438}, {438, 120, 548}, {20, 120, 25}, {400, 144, 600}, {438, 144, 657},
    {20, 144, 30},  {1, 48, 1},      {1, 47, 0},    {-1, 48, -1},    {-1, 47, 0},
    {-3, 144, -5},  {438, 168, 767}, {7, 0, 0},
};

}  // namespace kivo::shell::geometry_cases
