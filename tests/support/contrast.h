#pragma once

// Contrast of what a screen draws, measured the way WCAG 2 measures it:
// relative luminance of sRGB colours, the ratio (L1 + 0.05) / (L2 + 0.05),
// 4.5:1 for text, 3:1 for large text and for the outline of a control.
// Header-only, like accessibility_walk.h, so that the headless tour (which
// links no test library) measures with the same code the tests check.
//
// The tour measures a text against the pixels of the screenshot just above
// and below its lines (where no glyph reaches), so a text over a picture or
// a gradient is measured against what is really behind it; and a control's
// outline as the strongest colour along its edge against what lies just
// outside it.

#include <QColor>
#include <QImage>
#include <QRect>
#include <QRectF>

#include <algorithm>
#include <cmath>
#include <vector>

namespace kivo::test {

// Relative luminance of an opaque colour (alpha is ignored).
inline double relativeLuminance(const QColor& colour) {
  const auto channel = [](int value) {
    const double c = value / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  };
  const QColor rgb = colour.toRgb();
  return 0.2126 * channel(rgb.red()) + 0.7152 * channel(rgb.green()) + 0.0722 * channel(rgb.blue());
}

// From 1 (the same) to 21 (black on white); the order of the two does not
// matter.
inline double contrastRatio(const QColor& a, const QColor& b) {
  const double la = relativeLuminance(a);
  const double lb = relativeLuminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// `front` drawn with its alpha times `opacity` over the opaque `back`.
inline QColor composite(const QColor& front, const QColor& back, double opacity = 1.0) {
  const QColor f = front.toRgb();
  const QColor b = back.toRgb();
  const double a = std::clamp(f.alphaF() * opacity, 0.0, 1.0);
  const auto mix = [a](int top, int bottom) {
    return static_cast<int>(std::lround(top * a + bottom * (1.0 - a)));
  };
  return QColor(mix(f.red(), b.red()), mix(f.green(), b.green()), mix(f.blue(), b.blue()));
}

// WCAG's large text: at least 18 pt, or 14 pt bold (at 96 logical pixels an
// inch: 24 and 18.67 pixels).
inline bool isLargeText(qreal pixelSize, int weight) {
  return pixelSize >= 24.0 || (weight >= 700 && pixelSize >= 18.66);
}

inline double requiredTextRatio(bool large) { return large ? 3.0 : 4.5; }
inline constexpr double kRequiredOutlineRatio = 3.0;

namespace detail {

// The value below which `share` of the values lie (0 the least, 1 the most).
inline double percentile(std::vector<double> values, double share) {
  if (values.empty()) {
    return 0;
  }
  const auto at =
      static_cast<std::size_t>(std::lround(share * static_cast<double>(values.size() - 1)));
  std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(at), values.end());
  return values[at];
}

inline bool inside(const QImage& image, int x, int y) {
  return x >= 0 && y >= 0 && x < image.width() && y < image.height();
}

// A line that falls between two rows of pixels is drawn into both at part
// strength; together they carry the line's colour: `outside` moved by both
// pixels' differences from it, channel by channel.
inline QColor coverageOf(const QColor& first, const QColor& second, const QColor& outside) {
  const auto channel = [](int a, int b, int around) {
    return std::clamp(around + (a - around) + (b - around), 0, 255);
  };
  return QColor(channel(first.red(), second.red(), outside.red()),
                channel(first.green(), second.green(), outside.green()),
                channel(first.blue(), second.blue(), outside.blue()));
}

}  // namespace detail

// The contrast of a text of colour `text` (its alpha times `opacity`) whose
// `lineCount` lines fill `lines` (in the image's pixels, each line an equal
// share of its height) against the pixels of the top row of each line and
// the bottom row of the last, where no glyph reaches: the ratio that all but
// the worst 2 % of those pixels reach, so that a stray pixel of a neighbour
// does not decide but a picture behind a small part of the text does. 0 when
// `lines` is outside the image.
inline double textContrast(const QImage& image, const QRect& lines, int lineCount,
                           const QColor& text, double opacity = 1.0) {
  std::vector<double> ratios;
  const QRect area = lines.intersected(image.rect());
  if (area.isEmpty()) {
    return 0;
  }
  std::vector<int> rows;
  const int count = std::max(1, lineCount);
  for (int line = 0; line < count; ++line) {
    rows.push_back(lines.top() + lines.height() * line / count);
  }
  rows.push_back(lines.bottom());
  for (const int y : rows) {
    if (y < area.top() || y > area.bottom()) {
      continue;
    }
    for (int x = area.left(); x <= area.right(); ++x) {
      const QColor back = image.pixelColor(x, y);
      ratios.push_back(contrastRatio(composite(text, back, opacity), back));
    }
  }
  return detail::percentile(std::move(ratios), 0.02);
}

// The contrast of a control's outline in `bounds` (in the image's pixels):
// along each edge, the strongest pixel (or pair of neighbouring pixels, for
// a line drawn between two) from just outside the edge to `band` pixels
// inside it, against the pixel `gap` pixels outside it; the ratio that three
// quarters of the edge reach (a label touching the edge does not decide).
// The `corner` pixels at each end of an edge, where a rounded shape leaves
// its box, are left out. 0 when nothing outside the control is in the image.
inline double outlineContrast(const QImage& image, const QRect& bounds, int corner = 0,
                              int band = 3, int gap = 3) {
  std::vector<double> ratios;
  const auto probe = [&](int ox, int oy, int dx, int dy) {
    // (ox, oy) is outside, (dx, dy) points inwards.
    if (!detail::inside(image, ox, oy)) {
      return;
    }
    const QColor outside = image.pixelColor(ox, oy);
    double strongest = 1.0;
    QColor previous = outside;
    // From the pixel just outside the edge: a line on the edge itself falls
    // half outside it.
    for (int depth = gap - 1; depth < gap + band; ++depth) {
      const int x = ox + dx * depth;
      const int y = oy + dy * depth;
      if (detail::inside(image, x, y)) {
        const QColor pixel = image.pixelColor(x, y);
        strongest =
            std::max({strongest, contrastRatio(pixel, outside),
                      contrastRatio(detail::coverageOf(previous, pixel, outside), outside)});
        previous = pixel;
      }
    }
    ratios.push_back(strongest);
  };
  for (int x = bounds.left() + corner; x <= bounds.right() - corner; ++x) {
    probe(x, bounds.top() - gap, 0, 1);
    probe(x, bounds.bottom() + gap, 0, -1);
  }
  for (int y = bounds.top() + corner; y <= bounds.bottom() - corner; ++y) {
    probe(bounds.left() - gap, y, 1, 0);
    probe(bounds.right() + gap, y, -1, 0);
  }
  return detail::percentile(std::move(ratios), 0.25);
}

// A logical rectangle in the pixels of an image grabbed at `scale` device
// pixels per logical pixel.
inline QRect devicePixels(const QRectF& logical, qreal scale) {
  return QRectF(logical.topLeft() * scale, logical.size() * scale).toAlignedRect();
}

}  // namespace kivo::test
