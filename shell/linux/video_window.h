#pragma once

#include <QRect>
#include <QWindow>

namespace kivo::shell {

// Switches a top-level window between its placement and the compact video
// window: 438 × 400 (at 96 DPI, scaled to the window's device-pixel ratio)
// in the bottom-right corner of its screen's available area, kept above
// other windows. Each switch answers whether it could be made; the same
// switch again succeeds and changes nothing.
class CompactVideoWindow {
 public:
  explicit CompactVideoWindow(QWindow* window) : window_(window) {}

  bool compact();
  bool restore();
  bool isCompact() const { return compact_; }

 private:
  QWindow* window_;
  bool compact_ = false;
  // What compact() changed, put back by restore().
  QRect savedGeometry_;
  Qt::WindowStates savedStates_;
  bool savedOnTop_ = false;
};

}  // namespace kivo::shell
