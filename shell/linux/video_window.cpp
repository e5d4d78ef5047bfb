#include "linux/video_window.h"

#include "common/video_window_geometry.h"

#include <QScreen>

#include <cmath>

namespace kivo::shell {

namespace {

int toPhysical(int logical, qreal ratio) { return int(std::lround(logical * ratio)); }
int toLogical(int physical, qreal ratio) { return int(std::lround(physical / ratio)); }

}  // namespace

bool CompactVideoWindow::compact() {
  if (compact_) return true;
  const QScreen* screen = window_ ? window_->screen() : nullptr;
  if (!screen) return false;

  // The rule is written for physical pixels and DPI; Qt places windows in
  // device-independent pixels, so convert there and back.
  const qreal ratio = window_->devicePixelRatio();
  const QRect available = screen->availableGeometry();
  const WorkArea area{toPhysical(available.left(), ratio), toPhysical(available.top(), ratio),
                      toPhysical(available.left() + available.width(), ratio),
                      toPhysical(available.top() + available.height(), ratio)};
  const WindowBox box = compactVideoWindowBox(area, int(std::lround(ratio * 96)));

  savedGeometry_ = window_->geometry();
  savedStates_ = window_->windowStates();
  savedOnTop_ = window_->flags().testFlag(Qt::WindowStaysOnTopHint);

  // The box is the outer frame; the geometry is the inside of it.
  const QMargins frame = window_->frameMargins();
  window_->setWindowStates(Qt::WindowNoState);
  window_->setFlag(Qt::WindowStaysOnTopHint, true);
  window_->setGeometry(QRect(toLogical(box.x, ratio), toLogical(box.y, ratio),
                             toLogical(box.width, ratio), toLogical(box.height, ratio))
                           .marginsRemoved(frame));
  compact_ = true;
  return true;
}

bool CompactVideoWindow::restore() {
  if (!compact_) return true;
  if (!window_) return false;
  window_->setFlag(Qt::WindowStaysOnTopHint, savedOnTop_);
  // The normal geometry first, so a maximised window un-maximises to it.
  window_->setGeometry(savedGeometry_);
  window_->setWindowStates(savedStates_);
  compact_ = false;
  return true;
}

}  // namespace kivo::shell
