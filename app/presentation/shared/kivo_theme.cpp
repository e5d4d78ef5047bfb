/*
 * Hands QML and C++ the same theme object and derives the two translucent disabled colours from
 * the on-surface colour.
 */
#include "presentation/shared/kivo_theme.h"

#include <QQmlEngine>

namespace kivo {

KivoTheme* KivoTheme::create(QQmlEngine*, QJSEngine*) {
  KivoTheme* theme = &instance();
  // The theme is a function-local static, so the engine must not delete it.
  QQmlEngine::setObjectOwnership(theme, QQmlEngine::CppOwnership);
  return theme;
}

KivoTheme& KivoTheme::instance() {
  static KivoTheme theme;
  return theme;
}

QColor KivoTheme::disabledContainer() {
  QColor color = onSurface();
  color.setAlphaF(0.12F);
  return color;
}

QColor KivoTheme::disabledContent() {
  QColor color = onSurface();
  color.setAlphaF(0.38F);
  return color;
}

const KivoTheme& kivoTheme() { return KivoTheme::instance(); }

}  // namespace kivo
