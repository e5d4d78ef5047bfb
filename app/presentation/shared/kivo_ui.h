#pragma once

// The shared look: palette and theme values, the error helpers, the brand
// mark and the small painted views the QML pages use, and the one-time set-up
// of the Kivo.School QML module.

#include <QColor>
#include <QCoro/QCoroTask>
#include <QImage>
#include <QObject>
#include <QQuickPaintedItem>
#include <QString>
#include <QStringView>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <exception>

// Keeps the generated type registration of a feature's static QML module in
// the link, so the module registers itself when first imported. Used at file
// scope in each unit that defines a QML type of the module, e.g.
//   KIVO_LINK_QML_MODULE(Kivo_School_Home)
#define KIVO_LINK_QML_MODULE(name)                                              \
  void qml_register_types_##name();                                             \
  namespace {                                                                   \
  [[gnu::used]] const auto kivoQmlModule_##name = &qml_register_types_##name; \
  }

class QQmlEngine;
class QJSEngine;

namespace kivo {

// Colours of the palette, ARGB.
namespace palette {
inline constexpr QRgb primary = 0xFF244F78;
inline constexpr QRgb onSurface = 0xFF172841;
inline constexpr QRgb secondaryText = 0xFF4C6079;
inline constexpr QRgb line = 0xFFE0E8F2;
inline constexpr QRgb background = 0xFFF6F8FC;
inline constexpr QRgb secondary = 0xFF81540A;
inline constexpr QRgb secondaryContainer = 0xFFFFF3CF;
inline constexpr QRgb surface = 0xFFFFFFFF;
inline constexpr QRgb gold = 0xFFFFD56F;
inline constexpr QRgb brandSquare = 0xFF142945;
inline constexpr QRgb nightStart = 0xFF112943;  // bottom-left
inline constexpr QRgb nightEnd = 0xFF264F70;    // top-right
inline constexpr QRgb nightSubtitle = 0xFFE9F3FD;
// Tone 40 of the Material 3 error palette, the scheme's error colour for
// every seed.
inline constexpr QRgb error = 0xFFBA1A1A;
inline constexpr QRgb onPrimary = 0xFFFFFFFF;
}  // namespace palette

// "暂时无法完成，请稍后重试。", the text for any failure that is not a SchoolException.
QString genericErrorText();

// The text a student sees for a failure: a SchoolException's message as it
// stands, the generic text for anything else.
QString errorText(const std::exception& failure);
QString errorText(const std::exception_ptr& failure);

// Shows `errorText(failure)` in a floating snack bar over the page that
// `screen` belongs to (the page item itself, or an object owned by it such as
// the page's state object). Nothing happens when no shown page is found.
void showSchoolError(QObject* screen, const std::exception& failure);
void showSchoolError(QObject* screen, const std::exception_ptr& failure);
void showSnackBar(QObject* screen, const QString& text);

// Starts `task` without waiting for it. A failure that reaches this point is
// a programming error the screen passes on: it is reported on the error
// channel of the message log, as an uncaught error would be.
void runDetached(QCoro::Task<void> task);

// The address of view `file` ("StudentHome.qml") of the QML module `uri`
// ("Kivo.School.Home"), where qt_add_qml_module serves it.
QUrl kivoViewUrl(QStringView uri, QStringView file);

// Prepares `engine` for the Kivo.School module: the first call also links the
// module's types, selects the Material style and installs the font fallbacks.
// Call it before loading any QML into the engine.
void setUpKivoUi(QQmlEngine& engine);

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
  static KivoTheme* create(QQmlEngine* qmlEngine, QJSEngine* jsEngine);
  static KivoTheme& instance();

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
  static int buttonHeight() { return 52; }
  static int buttonRadius() { return 16; }
  static int fieldPadding() { return 16; }
  static int fieldRadius() { return 15; }
  static int cardRadius() { return 24; }

 private:
  KivoTheme() = default;
};

// `kivoTheme`: the theme values every page draws with.
const KivoTheme& kivoTheme();

// Paints the brand's glowing insect, drawn in a 100×100 square that is
// centred in the box and scaled to its shorter side.
class KivoPainter {
 public:
  void paint(QPainter& painter, QSizeF size) const;
};

// The brand mark, filling the box its parent gives it.
class KivoMark : public QQuickPaintedItem {
  Q_OBJECT
  QML_ELEMENT

 public:
  explicit KivoMark(QQuickItem* parent = nullptr);
  void paint(QPainter* painter) override;
};

// The night panel's backdrop: the rounded gradient card with the large mark
// sticking out over its top-right corner, clipped to the rounded shape.
class NightBackdrop : public QQuickPaintedItem {
  Q_OBJECT
  QML_ELEMENT

 public:
  explicit NightBackdrop(QQuickItem* parent = nullptr);
  void paint(QPainter* painter) override;
};

// Line symbols drawn for the views (Qt 6.4's Material style ships no icon set).
class KivoIcon : public QQuickPaintedItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(Symbol symbol READ symbol WRITE setSymbol NOTIFY symbolChanged)
  Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)

 public:
  enum class Symbol {
    Bookmark,
    CloudOff,
    Phone,
    Password,
    Back,
    Home,
    Book,
    EditNote,
    Person,
    Sparkle,
    Refresh,
    Check,
    Play,
    LightBulb,
    ExpandMore,
    Speaker,
    CheckCircle,
    Pause,
    PictureInPicture,
    OpenInFull,
    Fullscreen,
    FullscreenExit,
  };
  Q_ENUM(Symbol)

  explicit KivoIcon(QQuickItem* parent = nullptr);
  void paint(QPainter* painter) override;

  Symbol symbol() const { return symbol_; }
  void setSymbol(Symbol symbol);
  QColor color() const { return color_; }
  void setColor(const QColor& color);

 Q_SIGNALS:
  void symbolChanged();
  void colorChanged();

 private:
  Symbol symbol_ = Symbol::Bookmark;
  QColor color_ = QColor::fromRgba(palette::primary);
};

// Shows a decoded picture scaled into its box, keeping its proportions.
class KivoPicture : public QQuickPaintedItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QImage image READ image WRITE setImage NOTIFY imageChanged)

 public:
  explicit KivoPicture(QQuickItem* parent = nullptr);
  void paint(QPainter* painter) override;

  QImage image() const { return image_; }
  void setImage(const QImage& image);

 Q_SIGNALS:
  void imageChanged();

 private:
  QImage image_;
};

}  // namespace kivo
