#pragma once

// Where the compact video window goes: a small window in the bottom-right
// corner of the work area of the monitor that holds the main window. Plain
// integers, so both hosts and their tests share one rule.

namespace kivo::shell {

// Logical sizes at 96 dots per inch.
inline constexpr int compactVideoWidth = 438;
inline constexpr int compactVideoHeight = 400;
inline constexpr int compactVideoMargin = 20;

// Physical screen pixels; right and bottom are exclusive.
struct WorkArea {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
};

struct WindowBox {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;

  friend bool operator==(const WindowBox&, const WindowBox&) = default;
};

// value × dpi / 96 rounded to the nearest integer, halves away from zero,
// as the system's MulDiv rounds.
int scaleToDpi(int value, int dpi);

// The outer rectangle of the compact window: 438 × 400 scaled, but never
// larger than the work area, placed the scaled margin of 20 away from its
// right and bottom edges and never left of or above it.
WindowBox compactVideoWindowBox(const WorkArea& area, int dpi);

}  // namespace kivo::shell
