/*
 * Holds the colours and measures of the shared look in one place and offers them to both sides of
 * the program. C++ painting code can take the raw palette values directly, while QML reads them as
 * properties of the KivoTheme singleton, whose getters wrap the same constants in QColor. The
 * object itself stores no values.
 */
#pragma once

// The shared look's values: the palette and the theme QML reads them through.

#include <QtQml/qqmlregistration.h>
#include <QColor>
#include <QObject>

class QQmlEngine;
class QJSEngine;

namespace kivo {

// Colours of the palette, ARGB.
namespace palette {
// Also the colour of a KivoIcon until one is set.
inline constexpr QRgb primary = 0xFF244F78;
// The two disabled colours are this one with a lower alpha, so a change here moves them too.
inline constexpr QRgb onSurface = 0xFF172841;
inline constexpr QRgb secondaryText = 0xFF4C6079;
inline constexpr QRgb line = 0xFFE0E8F2;
inline constexpr QRgb background = 0xFFF6F8FC;
inline constexpr QRgb secondary = 0xFF81540A;
inline constexpr QRgb secondaryContainer = 0xFFFFF3CF;
inline constexpr QRgb surface = 0xFFFFFFFF;
// KivoPainter writes this value, and that of brandSquare, as its own literals; a change here does
// not recolour the insect.
inline constexpr QRgb gold = 0xFFFFD56F;
inline constexpr QRgb brandSquare = 0xFF142945;
// The two ends of NightBackdrop's gradient. They have no theme property, so QML cannot read them
// through KivoTheme.
inline constexpr QRgb nightStart = 0xFF112943;  // bottom-left
inline constexpr QRgb nightEnd = 0xFF264F70;    // top-right
inline constexpr QRgb nightSubtitle = 0xFFE9F3FD;
// Tone 40 of the Material 3 error palette, the scheme's error colour for
// every seed.
inline constexpr QRgb error = 0xFFBA1A1A;
inline constexpr QRgb onPrimary = 0xFFFFFFFF;
}  // namespace palette

// The theme values for QML (`KivoTheme.primary`, …). One instance per process.
class KivoTheme : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
  Q_PROPERTY(QColor primary READ primary CONSTANT)
  Q_PROPERTY(QColor onPrimary READ onPrimary CONSTANT)
  Q_PROPERTY(QColor onSurface READ onSurface CONSTANT)
  Q_PROPERTY(QColor secondaryText READ secondaryText CONSTANT)
  Q_PROPERTY(QColor line READ line CONSTANT)
  Q_PROPERTY(QColor background READ background CONSTANT)
  Q_PROPERTY(QColor secondary READ secondary CONSTANT)
  Q_PROPERTY(QColor secondaryContainer READ secondaryContainer CONSTANT)
  Q_PROPERTY(QColor surface READ surface CONSTANT)
  Q_PROPERTY(QColor gold READ gold CONSTANT)
  Q_PROPERTY(QColor brandSquare READ brandSquare CONSTANT)
  Q_PROPERTY(QColor nightSubtitle READ nightSubtitle CONSTANT)
  Q_PROPERTY(QColor error READ error CONSTANT)
  Q_PROPERTY(QColor disabledContainer READ disabledContainer CONSTANT)
  Q_PROPERTY(QColor disabledContent READ disabledContent CONSTANT)
  Q_PROPERTY(QString fontFamily READ fontFamily CONSTANT)
  Q_PROPERTY(int animationMs READ animationMs CONSTANT)
  Q_PROPERTY(int buttonHeight READ buttonHeight CONSTANT)
  Q_PROPERTY(int buttonRadius READ buttonRadius CONSTANT)
  Q_PROPERTY(int fieldPadding READ fieldPadding CONSTANT)
  Q_PROPERTY(int fieldRadius READ fieldRadius CONSTANT)
  Q_PROPERTY(int cardRadius READ cardRadius CONSTANT)

 public:
  // The factory the QML engine calls for the singleton; it returns the object that instance()
  // gives to C++ code.
  static KivoTheme* create(QQmlEngine* qmlEngine, QJSEngine* jsEngine);
  static KivoTheme& instance();

  // fromRgba() keeps the alpha byte, which QColor's plain QRgb constructor ignores. The properties
  // are CONSTANT, so bindings are not told of changes and these values must stay the same while
  // the program runs.
  static QColor primary() { return QColor::fromRgba(palette::primary); }
  static QColor onPrimary() { return QColor::fromRgba(palette::onPrimary); }
  static QColor onSurface() { return QColor::fromRgba(palette::onSurface); }
  static QColor secondaryText() { return QColor::fromRgba(palette::secondaryText); }
  static QColor line() { return QColor::fromRgba(palette::line); }
  static QColor background() { return QColor::fromRgba(palette::background); }
  static QColor secondary() { return QColor::fromRgba(palette::secondary); }
  static QColor secondaryContainer() { return QColor::fromRgba(palette::secondaryContainer); }
  static QColor surface() { return QColor::fromRgba(palette::surface); }
  static QColor gold() { return QColor::fromRgba(palette::gold); }
  static QColor brandSquare() { return QColor::fromRgba(palette::brandSquare); }
  static QColor nightSubtitle() { return QColor::fromRgba(palette::nightSubtitle); }
  static QColor error() { return QColor::fromRgba(palette::error); }
  // Material 3 disabled states: on-surface at 12 % (fills) and 38 % (content).
  static QColor disabledContainer();
  static QColor disabledContent();
  static QString fontFamily() { return QStringLiteral("Kivo Sans SC"); }
  static int animationMs() { return 200; }
  // With the radius of 16 below, a button of this height keeps 52 - 2 × 16 = 20 of straight edge
  // at each side.
  static int buttonHeight() { return 52; }
  static int buttonRadius() { return 16; }
  static int fieldPadding() { return 16; }
  static int fieldRadius() { return 15; }
  static int cardRadius() { return 24; }

 private:
  // Private, so that QML cannot build a second object with the default constructor, which it would
  // prefer to create().
  KivoTheme() = default;
};

// `kivoTheme`: the theme values every page draws with.
const KivoTheme& kivoTheme();

}  // namespace kivo
