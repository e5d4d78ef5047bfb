// Walks through the app's screens the way a student would and saves a
// screenshot of each:
//   kivo_tour --data DIR --out DIR --admin URL --service-data DIR --ca FILE
//             [--phone NUMBER]
// --data holds app.so; URL is the local service's admin address and
// --service-data its data folder (with the admin token). The window is
// the program's own main window (with its plug-ins and the compact video
// window). The tour reaches the screens' state objects through Qt's property
// system only, so it needs no link to the application library. The sign-in
// and the first step into the student home, and one lesson opened and left,
// are driven by keys alone; every
// screenshot's screen is also read as a screen reader reads it, and a
// control or image without a name fails the tour, as does a tapped control
// under 44 × 44 or a text or outline under WCAG AA contrast on the
// screenshot (KIVO_TOUR_MEASURES=1 prints each measurement). Run with
// QT_SCALE_FACTOR=2 for the screenshots of a high-density screen.

#include "kivo/engine/engine.h"
#include "kivo/engine/start_settings.h"
#include "kivo/engine/view_controller.h"
#include "linux/lumo_window.h"
#include "support/accessibility_walk.h"
#include "support/admin_token.h"
#include "support/contrast.h"

#include <QCommandLineParser>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFontInfo>
#include <QGuiApplication>
#include <QImage>
#include <QInputMethodEvent>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaProperty>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSequentialIterable>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTest>
#include <QThread>
#include <QUrlQuery>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <stdexcept>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

// Calls an operation of a screen; a name the screen does not have ends the
// tour instead of leaving it waiting for a page that never opens.
template <typename... Args>
void mustInvoke(QObject* object, const char* member, Args&&... args) {
  if (object == nullptr ||
      !QMetaObject::invokeMethod(object, member, std::forward<Args>(args)...)) {
    qFatal("the tour cannot call %s", member);
  }
}

void settle(int ms) {
  QDeadlineTimer deadline(ms);
  while (!deadline.hasExpired()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(5);
  }
}

void waitFor(const QString& what, const std::function<bool()>& done, int ms = 20000) {
  QDeadlineTimer deadline(ms);
  while (!done()) {
    if (deadline.hasExpired()) {
      throw std::runtime_error("tour: gave up waiting for " + what.toStdString());
    }
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // Closed pages go with deferred deletes, which this loop would not run.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QThread::msleep(5);
  }
}

QObject* findByClass(QObject* root, const char* className) {
  const auto all = root->findChildren<QObject*>();
  for (QObject* object : all) {
    if (qstrcmp(object->metaObject()->className(), className) == 0) {
      return object;
    }
  }
  return nullptr;
}

class Tour {
 public:
  Tour(QQuickWindow& window, kivo::engine::Engine& engine, QString out, QString admin,
       QString caFile)
      : window_(window), engine_(engine), out_(std::move(out)), admin_(std::move(admin)) {
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.addCaCertificates(QSslCertificate::fromPath(caFile));
    tls_ = tls;
  }

  void shoot(const QString& name) {
    settle(600);
    const QImage image = window_.grabWindow();
    const QString path = out_ + u'/' + name + u".png"_s;
    if (image.isNull() || !image.save(path)) {
      throw std::runtime_error("tour: could not save " + path.toStdString());
    }
    std::printf("tour: %s (%dx%d)\n", qPrintable(path), image.width(), image.height());
    readScreen(name);
    checkLook(name, image);
  }

  // Reads the screen as a screen reader does; what has no name is kept for
  // the end of the tour, and the readings named in `printed` are written out.
  void readScreen(const QString& name) {
    const kivo::test::AccessibilityReading reading = kivo::test::readAccessibility(window_);
    for (const QString& problem : reading.problems) {
      problems_ << name + u": "_s + problem;
    }
    // Every control a child taps is a target of at least 44 × 44.
    for (const kivo::test::AccessibleEntry& entry : reading.entries) {
      if (entry.operable && !entry.size.isEmpty() &&
          (entry.size.width() < kMinimumTarget || entry.size.height() < kMinimumTarget)) {
        problems_ << u"%1: %2 %3 is %4 × %5, under %6 × %6"_s.arg(
            name, kivo::test::accessibleRoleName(entry.role), entry.name,
            QString::number(entry.size.width(), 'f', 0),
            QString::number(entry.size.height(), 'f', 0), QString::number(kMinimumTarget));
      }
    }
    std::printf("tour: read %s: %lld objects, %lld without a name\n", qPrintable(name),
                static_cast<long long>(reading.entries.size()),
                static_cast<long long>(reading.problems.size()));
    if (printed.contains(name)) {
      std::printf("%s\n", qPrintable(reading.lines().join(u'\n')));
    }
  }

  // Measures every text and input control shown on the screenshot's screen
  // against what is drawn behind and around it (in `image`): a text under
  // 4.5:1 (3:1 when large) or an outline under 3:1 is kept for the end of
  // the tour. Only the topmost open popup (a dialog, a drop-down's list) is
  // measured while one is open: what lies under it or under its dimming is
  // not what the screen shows.
  void checkLook(const QString& name, const QImage& image) {
    const qreal scale = window_.effectiveDevicePixelRatio();
    QList<QQuickItem*> roots;
    QQuickItem* overlay = nullptr;
    for (QQuickItem* child : window_.contentItem()->childItems()) {
      if (child->inherits("QQuickOverlay")) {
        overlay = child;
      }
    }
    if (overlay != nullptr) {
      QQuickItem* top = nullptr;
      for (QQuickItem* child : overlay->childItems()) {
        if (child->isVisible() && child->inherits("QQuickPopupItem") &&
            (top == nullptr || child->z() >= top->z())) {
          top = child;
        }
      }
      if (top != nullptr) {
        roots << top;
      }
    }
    if (roots.isEmpty()) {
      roots = window_.contentItem()->childItems();
      roots.removeAll(overlay);
    }
    int measured = 0;
    const QRectF window(QPointF(0, 0), window_.size());
    for (QQuickItem* root : roots) {
      measureLook(name, image, root, window, 1.0, scale, measured);
    }
    std::printf("tour: measured %s: %d texts and controls\n", qPrintable(name), measured);
  }

  const QStringList& problems() const { return problems_; }
  QStringList printed;

  // Presses `key` until the item named `name` (or an item inside it) has the
  // keyboard focus; at most `presses` times.
  QQuickItem* tabTo(const QString& name, Qt::Key key = Qt::Key_Tab, int presses = 24) {
    QQuickItem* target = findItem(window_.contentItem(), name);
    if (target == nullptr) {
      throw std::runtime_error("tour: nothing named " + name.toStdString());
    }
    for (int press = 0; press < presses; ++press) {
      if (hasFocusInside(target)) {
        return target;
      }
      QTest::keyClick(&window_, key, key == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);
      settle(60);
    }
    if (!hasFocusInside(target)) {
      throw std::runtime_error("tour: the keyboard does not reach " + name.toStdString());
    }
    return target;
  }
  // Presses Tab until the focused item answers `wanted`; at most `presses`
  // times. Gives that item.
  QQuickItem* tabUntil(const QString& what, const std::function<bool(QQuickItem*)>& wanted,
                       int presses = 40) {
    for (int press = 0; press <= presses; ++press) {
      QQuickItem* focused = window_.activeFocusItem();
      if (focused != nullptr && wanted(focused)) {
        return focused;
      }
      if (press < presses) {
        QTest::keyClick(&window_, Qt::Key_Tab);
        settle(60);
      }
    }
    throw std::runtime_error("tour: the keyboard does not reach " + what.toStdString());
  }
  QQuickItem* focused() const { return window_.activeFocusItem(); }
  // True when keyboard focus is on `target` or an item inside it.
  bool focusInside(QQuickItem* target) const { return hasFocusInside(target); }
  // The focused control must show the focus ring.
  void requireFocusRing(QQuickItem* control) {
    for (QQuickItem* child : control->childItems()) {
      if (QByteArray(child->metaObject()->className()).startsWith("FocusRing") &&
          child->isVisible()) {
        return;
      }
    }
    throw std::runtime_error("tour: no focus ring on " + control->objectName().toStdString());
  }
  void key(Qt::Key key) {
    QTest::keyClick(&window_, key);
    settle(100);
  }
  // A fault of the screen that is kept for the end of the tour.
  void problem(const QString& text) { problems_ << text; }
  // Each named item must be shown whole inside the window, without
  // scrolling; what is not is kept for the end of the tour.
  void requireInView(const QString& screen, const QStringList& names) {
    const QRectF shown(QPointF(0, 0), QSizeF(window_.size()));
    for (const QString& name : names) {
      QQuickItem* item = findItem(window_.contentItem(), name);
      if (item == nullptr) {
        problems_ << screen + u": nothing named "_s + name + u" is shown"_s;
        continue;
      }
      const QRectF box(item->mapToScene(QPointF(0, 0)), QSizeF(item->width(), item->height()));
      if (!shown.contains(box)) {
        problems_ << u"%1: %2 is not in view at %3 x %4 (%5, %6 .. %7, %8)"_s.arg(screen, name)
                         .arg(window_.width())
                         .arg(window_.height())
                         .arg(box.left())
                         .arg(box.top())
                         .arg(box.right())
                         .arg(box.bottom());
      }
    }
  }
  // What an input method commits into the focused field, as a Chinese
  // input method delivers its text.
  void commit(const QString& text) {
    QInputMethodEvent event;
    event.setCommitString(text);
    QObject* target = window_.focusObject();
    if (target == nullptr) {
      throw std::runtime_error("tour: nothing has the focus to type into");
    }
    QCoreApplication::sendEvent(target, &event);
    settle(100);
  }
  // Types digits and letters key by key (QtTest types into windows one key
  // at a time).
  void type(const QString& text) {
    for (const QChar character : text) {
      QTest::keyClick(&window_, character.toLatin1());
    }
    settle(100);
  }

  QObject* home() {
    auto* home = engine_.findChild<QObject*>(u"schoolHome"_s);
    if (home == nullptr) {
      throw std::runtime_error("tour: the root view is missing");
    }
    return home;
  }

  QObject* state(const char* className, const QString& what) {
    QObject* found = nullptr;
    waitFor(what, [&] { return (found = findByClass(&window_, className)) != nullptr; });
    return found;
  }

  void setAdminToken(const QString& token) { adminToken_ = token; }

  // One call of the service's admin API; its "data" (an object).
  QJsonObject admin(const QByteArray& method, const QString& path, const QJsonObject& body = {}) {
    QNetworkRequest request = adminRequest(QUrl(admin_ + path));
    request.setHeader(QNetworkRequest::ContentTypeHeader, u"application/json"_s);
    std::unique_ptr<QNetworkReply> reply(network_.sendCustomRequest(
        request, method, method == "GET" ? QByteArray() : QJsonDocument(body).toJson()));
    waitFor(u"the service's admin reply"_s, [&] { return reply->isFinished(); });
    if (reply->error() != QNetworkReply::NoError) {
      throw std::runtime_error("tour: the admin call " + path.toStdString() + " failed");
    }
    return QJsonDocument::fromJson(reply->readAll()).object().value(u"data"_s).toObject();
  }

  QString captchaDigits(const QString& id) {
    QUrl url(admin_ + u"/captcha"_s);
    QUrlQuery query;
    query.addQueryItem(u"id"_s, id);
    url.setQuery(query);
    std::unique_ptr<QNetworkReply> reply(network_.get(adminRequest(url)));
    waitFor(u"the captcha digits"_s, [&] { return reply->isFinished(); });
    const auto data = QJsonDocument::fromJson(reply->readAll()).object().value(u"data"_s);
    return data.toObject().value(u"code"_s).toString();
  }

  QQuickWindow& window() { return window_; }

  // Real pointer input through the window system, as the mouse delivers it.
  void click(QQuickItem* item) {
    settle(200);
    const QPoint at = item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
    QTest::mouseClick(&window_, Qt::LeftButton, {}, at);
    settle(300);
  }
  // Scrolls the flickable `body` so that the item named `name` shows near
  // its top.
  // Scrolls `flickable` so that `item` inside it shows near its top.
  void showNearTop(QQuickItem* flickable, QQuickItem* item) {
    auto* content = flickable->property("contentItem").value<QQuickItem*>();
    const qreal top = item->mapToItem(content, QPointF(0, 0)).y() - 16;
    const qreal bottom =
        std::max<qreal>(0, flickable->property("contentHeight").toReal() - flickable->height());
    flickable->setProperty("contentY", std::clamp<qreal>(top, 0, bottom));
    settle(200);
  }

  void scrollTo(const char* body, const char* name) {
    auto* flickable = window_.contentItem()->findChild<QQuickItem*>(QString::fromLatin1(body));
    auto* item = window_.contentItem()->findChild<QQuickItem*>(QString::fromLatin1(name));
    if (flickable == nullptr || item == nullptr) {
      return;
    }
    showNearTop(flickable, item);
  }

  void drag(QQuickItem* item, const QList<QPointF>& points) {
    settle(200);
    const auto scene = [&](QPointF point) { return item->mapToScene(point).toPoint(); };
    QTest::mousePress(&window_, Qt::LeftButton, {}, scene(points.first()));
    for (qsizetype index = 1; index < points.size(); ++index) {
      // Several small steps per segment, like a hand.
      const QPointF from = points[index - 1];
      const QPointF to = points[index];
      for (int step = 1; step <= 8; ++step) {
        QTest::mouseMove(&window_, scene(from + (to - from) * step / 8.0));
        QCoreApplication::processEvents();
      }
    }
    QTest::mouseRelease(&window_, Qt::LeftButton, {}, scene(points.last()));
    settle(200);
  }

  // The shown item named `name`, or none.
  QQuickItem* shownItem(const QString& name) { return findItem(window_.contentItem(), name); }

  // Scrolls the view that holds the item named `name` so that the item
  // shows near its top.
  void scrollIntoView(const QString& name) {
    QQuickItem* item = findItem(window_.contentItem(), name);
    if (item == nullptr) {
      throw std::runtime_error("tour: nothing named " + name.toStdString());
    }
    QQuickItem* flickable = item->parentItem();
    while (flickable != nullptr && !flickable->inherits("QQuickFlickable")) {
      flickable = flickable->parentItem();
    }
    if (flickable == nullptr) {
      return;
    }
    showNearTop(flickable, item);
  }

  void resize(int width, int height) {
    window_.resize(width, height);
    settle(400);
  }

 private:
  // A request to the admin API, with the service's CA and its admin token.
  QNetworkRequest adminRequest(const QUrl& url) const {
    QNetworkRequest request(url);
    request.setSslConfiguration(tls_);
    request.setRawHeader("Authorization", "Bearer " + adminToken_.toLatin1());
    return request;
  }

  QQuickWindow& window_;
  kivo::engine::Engine& engine_;
  QString out_;
  QString admin_;
  QString adminToken_;
  QSslConfiguration tls_;
  QNetworkAccessManager network_;
  QStringList problems_;

  // Searched through the item tree: a repeater's items are not QObject
  // children of the item they show in.
  static QQuickItem* findItem(QQuickItem* root, const QString& name) {
    for (QQuickItem* child : root->childItems()) {
      if (child->objectName() == name && child->isVisible()) {
        return child;
      }
      if (QQuickItem* found = findItem(child, name)) {
        return found;
      }
    }
    return nullptr;
  }

  static constexpr double kMinimumTarget = 44;

  // The rectangle a text's lines take inside the item: its content size,
  // placed by its alignment inside its padding.
  static QRectF linesOf(QQuickItem* text) {
    const qreal left = text->property("leftPadding").toReal();
    const qreal top = text->property("topPadding").toReal();
    const qreal width = text->width() - left - text->property("rightPadding").toReal();
    const qreal height = text->height() - top - text->property("bottomPadding").toReal();
    const qreal contentWidth = std::min(width, text->property("contentWidth").toReal());
    const qreal contentHeight = std::min(height, text->property("contentHeight").toReal());
    const int horizontal = text->property("effectiveHorizontalAlignment").toInt();
    const int vertical = text->property("verticalAlignment").toInt();
    qreal x = left;
    if ((horizontal & Qt::AlignRight) != 0) {
      x += width - contentWidth;
    } else if ((horizontal & Qt::AlignHCenter) != 0) {
      x += (width - contentWidth) / 2;
    }
    qreal y = top;
    if ((vertical & Qt::AlignBottom) != 0) {
      y += height - contentHeight;
    } else if ((vertical & Qt::AlignVCenter) != 0) {
      y += (height - contentHeight) / 2;
    }
    return {x, y, contentWidth, contentHeight};
  }

  static QString describe(QQuickItem* item) {
    QString text = item->property("text").toString().simplified();
    if (text.size() > 24) {
      text = text.left(23) + u'…';
    }
    const QString accessible = item->property("displayText").toString();
    return u"\""_s + (text.isEmpty() ? accessible : text) + u"\" ("_s +
           QString::fromLatin1(item->metaObject()->className()) + u')';
  }

  void measureLook(const QString& name, const QImage& image, QQuickItem* item, QRectF clip,
                   qreal opacity, qreal scale, int& measured) {
    opacity *= item->opacity();
    if (!item->isVisible() || opacity < 0.01) {
      return;
    }
    const QRectF bounds = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    if (item->clip()) {
      clip = clip.intersected(bounds);
    }
    // An inactive control is left out, as WCAG leaves it out.
    if (!item->isEnabled()) {
      return;
    }
    const bool isText = item->inherits("QQuickText") || item->inherits("QQuickTextInput") ||
                        item->inherits("QQuickTextEdit");
    if (isText && !item->property("text").toString().trimmed().isEmpty()) {
      const QColor colour = item->property("color").value<QColor>();
      const QRectF lines = item->mapRectToScene(linesOf(item));
      // A text cut by the edge of a scrolled view is measured when it is
      // scrolled into view, not here.
      if (colour.alpha() > 0 && lines.height() >= 4 && lines.width() >= 2 &&
          clip.contains(lines.adjusted(1, 1, -1, -1))) {
        const QFont font = item->property("font").value<QFont>();
        const bool large = kivo::test::isLargeText(QFontInfo(font).pixelSize(), font.weight());
        const double ratio = kivo::test::textContrast(
            image, kivo::test::devicePixels(lines, scale),
            std::max(1, item->property("lineCount").toInt()), colour, opacity);
        ++measured;
        if (qEnvironmentVariableIsSet("KIVO_TOUR_MEASURES")) {
          std::printf("tour:   text %s %.2f\n", qPrintable(describe(item)), ratio);
        }
        if (ratio < kivo::test::requiredTextRatio(large)) {
          problems_ << u"%1: text %2 in %3 has contrast %4:1, under %5:1"_s.arg(
              name, describe(item), colour.name(), QString::number(ratio, 'f', 2),
              QString::number(kivo::test::requiredTextRatio(large)));
        }
      }
    }
    // The edge of a field, a drop-down, a box to tick or the shape of a
    // filled button must show against what is around it.
    const bool ticked = item->inherits("QQuickCheckBox") || item->inherits("QQuickRadioButton");
    const bool hasOutline =
        ticked || item->inherits("QQuickTextField") || item->inherits("QQuickTextArea") ||
        item->inherits("QQuickComboBox") ||
        (item->inherits("QQuickAbstractButton") && item->property("filled").toBool());
    if (hasOutline) {
      auto* shape = item->property(ticked ? "indicator" : "background").value<QQuickItem*>();
      if (shape != nullptr && shape->isVisible()) {
        const QRectF edge = shape->mapRectToScene(QRectF(0, 0, shape->width(), shape->height()));
        if (clip.contains(edge)) {
          // A rounded shape leaves its box along the corners' radius.
          const int corner =
              static_cast<int>(std::ceil(shape->property("radius").toReal() * scale));
          const double ratio =
              kivo::test::outlineContrast(image, kivo::test::devicePixels(edge, scale), corner);
          ++measured;
          if (qEnvironmentVariableIsSet("KIVO_TOUR_MEASURES")) {
            const QRect at = kivo::test::devicePixels(edge, scale);
            std::printf("tour:   outline %s %.2f at %d,%d %dx%d\n", qPrintable(describe(item)),
                        ratio, at.x(), at.y(), at.width(), at.height());
          }
          if (ratio < kivo::test::kRequiredOutlineRatio) {
            problems_ << u"%1: outline of %2 has contrast %3:1, under 3:1"_s.arg(
                name, describe(item), QString::number(ratio, 'f', 2));
          }
        }
      }
    }
    for (QQuickItem* child : item->childItems()) {
      measureLook(name, image, child, clip, opacity, scale, measured);
    }
  }

  bool hasFocusInside(QQuickItem* target) const {
    for (QQuickItem* item = window_.activeFocusItem(); item != nullptr; item = item->parentItem()) {
      if (item == target) {
        return true;
      }
    }
    return false;
  }
};

// Presses the page's back button and waits until the state has gone.
void closePage(Tour& tour, QObject* state, const char* className) {
  auto* back = state->parent()->findChild<QObject*>(u"backButton"_s);
  if (back == nullptr) {
    throw std::runtime_error(std::string("tour: no back button over ") + className);
  }
  mustInvoke(back, "clicked");
  waitFor(u"the page under "_s + QString::fromLatin1(className),
          [&] { return findByClass(&tour.window(), className) == nullptr; });
}

// Field `name` of a screen's value type (the tour does not link the screens'
// types, so it reads them through their meta-objects); empty when missing.
QString gadgetField(const QVariant& value, const char* name) {
  const QMetaObject* meta = value.metaType().metaObject();
  const int index = meta != nullptr ? meta->indexOfProperty(name) : -1;
  return index >= 0 ? meta->property(index).readOnGadget(value.constData()).toString() : QString();
}

// gadgetField of each row of a list property of value types.
QStringList rowFields(const QVariant& rows, const char* name) {
  QStringList fields;
  if (!rows.canConvert<QSequentialIterable>()) {
    return fields;
  }
  const QSequentialIterable iterable = rows.value<QSequentialIterable>();
  for (const QVariant& row : iterable) {
    fields << gadgetField(row, name);
  }
  return fields;
}

// Answers the shown question: right or wrong, a subjective one by the
// student's own verdict.
void answer(QObject* round, bool right) {
  const QString type = round->property("questionType").toString();
  const QString reference = round->property("reference").toString();
  if (type == u"choice"_s) {
    const QStringList options = rowFields(round->property("options"), "text");
    int chosen = 0;
    for (int index = 0; index < options.size(); ++index) {
      const bool matches = options[index] == reference;
      if (matches == right) {
        chosen = index;
        break;
      }
    }
    mustInvoke(round, "chooseOption", Q_ARG(int, chosen));
    mustInvoke(round, "startSubmit");
  } else if (type == u"text"_s) {
    round->setProperty("answerField", right ? reference : u"0"_s);
    mustInvoke(round, "startSubmit");
  } else {
    round->setProperty("answerField", reference);
    mustInvoke(round, "startSubmit");
    mustInvoke(round, "startAssess", Q_ARG(bool, right));
  }
  waitFor(u"the feedback"_s, [&] {
    return round->property("revealed").toBool() && !round->property("busy").toBool();
  });
}

// Once every question of the round has been shown, moving between them
// (whatever their type) leaves the row of question chips where it is.
void requireSteadyChips(Tour& tour, QObject* round, int count) {
  auto* chips = tour.window().contentItem()->findChild<QQuickItem*>(u"chipCard"_s);
  if (chips == nullptr) {
    throw std::runtime_error("tour: the round has no question chips");
  }
  const int shown = round->property("current").toInt();
  qreal at = -1;
  for (int index = 0; index < count; ++index) {
    mustInvoke(round, "moveTo", Q_ARG(int, index));
    settle(150);
    const qreal y = chips->y();
    if (at >= 0 && !qFuzzyCompare(y + 1, at + 1)) {
      throw std::runtime_error("tour: the question chips move from " + std::to_string(at) + " to " +
                               std::to_string(y) + " at question " + std::to_string(index + 1));
    }
    at = y;
  }
  mustInvoke(round, "moveTo", Q_ARG(int, shown));
}

// The practice round of the lesson: its question cards, the scratchpad with
// a stroke dragged by the mouse, answers right, a subjective one
// self-assessed and the last one wrong (so the end shows its weak point),
// then the end of the round. Rounds are composed at random: one without a
// subjective question is put aside for a new one, as "要不要再练一练同类题"
// would compose it.
void practiceRound(Tour& tour, QObject* detail, int& shot) {
  mustInvoke(detail, "startStudy", Q_ARG(QString, u"practice"_s));
  QObject* round = tour.state("kivo::PracticeScreenState", u"the practice round"_s);
  const auto loaded = [&] {
    waitFor(u"the round loaded"_s, [&] { return !round->property("loading").toBool(); });
    if (round->property("failed").toBool() || round->property("count").toInt() < 3) {
      throw std::runtime_error("tour: the practice round did not load");
    }
  };
  // The question types in order, looked at through the progress chips.
  const auto types = [&] {
    QStringList list;
    const int count = round->property("count").toInt();
    for (int index = 0; index < count; ++index) {
      mustInvoke(round, "moveTo", Q_ARG(int, index));
      list << round->property("questionType").toString();
    }
    mustInvoke(round, "moveTo", Q_ARG(int, 0));
    return list;
  };
  loaded();
  QStringList kinds = types();
  for (int tries = 0; tries < 10 && !kinds.contains(u"subjective"_s); ++tries) {
    mustInvoke(round, "startLoad", Q_ARG(bool, true));
    loaded();
    kinds = types();
  }
  if (!kinds.contains(u"subjective"_s)) {
    throw std::runtime_error("tour: no round with a subjective question");
  }

  const auto shootCard = [&](const QString& what, const char* shown) {
    tour.scrollTo("practiceBody", shown);
    tour.shoot(u"%1-practice-%2"_s.arg(shot++, 2, 10, QChar(u'0')).arg(what));
  };
  QStringList cardsShown;
  const auto shootQuestion = [&] {
    const QString type = round->property("questionType").toString();
    if (type != u"subjective"_s && !cardsShown.contains(type)) {
      cardsShown << type;
      shootCard(u"question-"_s + type, "questionCard");
    }
  };
  shootQuestion();

  // The scratchpad under a mathematics question, opened and drawn on.
  auto* content = tour.window().contentItem();
  auto* header = content->findChild<QQuickItem*>(u"scratchpadHeader"_s);
  if (header != nullptr && header->isVisible()) {
    tour.click(header);
    auto* ink = content->findChild<QQuickItem*>(u"ink"_s);
    waitFor(u"the drawing area"_s, [&] { return ink != nullptr && ink->height() > 100; });
    tour.drag(ink, {QPointF(40, 120), QPointF(90, 40), QPointF(140, 110), QPointF(200, 50),
                    QPointF(260, 130)});
    shootCard(u"scratchpad"_s, "questionCard");
  }

  // The wrong answer goes last, to the last question that is not subjective.
  int wrong = 0;
  for (int index = static_cast<int>(kinds.size()) - 1; index >= 0; --index) {
    if (kinds[index] != u"subjective"_s) {
      wrong = index;
      break;
    }
  }
  QList<int> order;
  for (int index = 0; index < kinds.size(); ++index) {
    if (index != wrong) {
      order << index;
    }
  }
  order << wrong;
  bool subjectiveShown = false;
  for (const int index : order) {
    mustInvoke(round, "moveTo", Q_ARG(int, index));
    shootQuestion();
    if (kinds[index] == u"subjective"_s && !subjectiveShown) {
      subjectiveShown = true;
      round->setProperty("answerField", round->property("reference"));
      mustInvoke(round, "startSubmit");
      shootCard(u"self-assessment"_s, "selfAssessment");
      mustInvoke(round, "startAssess", Q_ARG(bool, true));
      waitFor(u"the feedback"_s, [&] {
        return round->property("revealed").toBool() && !round->property("busy").toBool();
      });
      shootCard(u"feedback-subjective"_s, "feedbackCard");
    } else {
      answer(round, index != wrong);
      if (index == order.first()) {
        shootCard(u"feedback-right"_s, "feedbackCard");
      } else if (index == wrong) {
        shootCard(u"feedback-wrong"_s, "feedbackCard");
      }
    }
  }
  requireSteadyChips(tour, round, static_cast<int>(kinds.size()));
  mustInvoke(round, "advance");
  waitFor(u"the end of the round"_s, [&] { return round->property("finished").toBool(); });
  shootCard(u"end"_s, "endPanel");
  closePage(tour, round, "kivo::PracticeScreenState");
}

// The lesson's preview video: its poster before playback, playing (a frame
// of the real video) in the default window and at 1366 × 768, in full screen,
// shrunk into the compact video window, then the warm-up it leads to, with
// the main window back at its size. In each the picture keeps its shape and
// the step progress, "播放" (or "暂停") and the time are in view.
void previewVideo(Tour& tour, QObject* detail, int& shot) {
  mustInvoke(detail, "startStudy", Q_ARG(QString, u"video"_s));
  QObject* video = tour.state("kivo::StudyVideoState", u"the video page"_s);
  waitFor(u"the video opened"_s, [&] { return video->property("phase") != u"opening"_s; });
  if (video->property("phase") != u"ready"_s) {
    throw std::runtime_error("tour: the preview video did not open");
  }
  const QStringList controls = {u"seekBar"_s, u"playButton"_s, u"speedMenu"_s, u"clockText"_s};
  // After each screenshot: the picture keeps the video's shape, and what
  // must stay in view is in view.
  const auto videoShot = [&](const QString& what, bool page) {
    const QString last = u"%1-video-%2"_s.arg(shot++, 2, 10, QChar(u'0')).arg(what);
    tour.shoot(last);
    const qreal ratio = video->property("aspectRatio").toReal();
    const qreal width = video->property("pictureWidth").toReal();
    const qreal height = video->property("pictureHeight").toReal();
    if (height <= 0 || std::abs(width / height - ratio) > ratio * 0.01) {
      tour.problem(last + u": the picture does not keep the video's shape"_s);
    }
    tour.requireInView(last, page ? QStringList{u"videoProgress"_s, u"videoPicture"_s} + controls
                                  : QStringList{u"videoPicture"_s} + controls);
  };
  videoShot(u"poster"_s, true);
  mustInvoke(video, "startTogglePlay");
  waitFor(u"the video playing"_s, [&] { return video->property("positionMs").toReal() >= 1200; });
  mustInvoke(video, "startTogglePlay");
  waitFor(u"the video paused"_s, [&] { return !video->property("playing").toBool(); });
  videoShot(u"playing"_s, true);

  const QSize normal = tour.window().size();
  tour.resize(1366, 768);
  videoShot(u"wide-1366"_s, true);
  tour.resize(normal.width(), normal.height());

  mustInvoke(video, "toggleFullScreen");
  videoShot(u"full-screen"_s, false);
  mustInvoke(video, "toggleFullScreen");

  mustInvoke(video, "startChangeWindow");
  waitFor(u"the compact window"_s, [&] {
    return video->property("compact").toBool() && !video->property("windowBusy").toBool();
  });
  waitFor(u"the window compact"_s, [&] { return tour.window().width() < 600; });
  videoShot(u"compact"_s, false);
  std::printf("tour: compact window %dx%d, video %.3f wide per high, picture %.0fx%.0f\n",
              tour.window().width(), tour.window().height(),
              video->property("aspectRatio").toReal(), video->property("pictureWidth").toReal(),
              video->property("pictureHeight").toReal());

  mustInvoke(video, "startAdvance");
  QObject* warmup = tour.state("kivo::PracticeScreenState", u"the warm-up round"_s);
  waitFor(u"the warm-up loaded"_s, [&] { return !warmup->property("loading").toBool(); });
  waitFor(u"the window restored"_s, [&] { return tour.window().size() == normal; });
  tour.shoot(u"%1-video-warmup"_s.arg(shot++, 2, 10, QChar(u'0')));
  closePage(tour, warmup, "kivo::PracticeScreenState");
}

// The first Chinese lesson's preview, whose clip is 4:3: its detail, then its
// video a third of the way in (a character shown large) at 1280 × 720; then
// back to the courses tab, on maths again. Screenshots `<number>b-` and
// `<number>c-`.
void chinesePreview(Tour& tour, QObject* student, int number) {
  const QString prefix = QString::number(number).rightJustified(2, u'0');
  // Each catalogue shown gets a units view of its own.
  const auto unitsOther = [&](QPointer<QObject> before) {
    QObject* now = student->property("catalogUnits").value<QObject*>();
    const QString status = student->property("catalogStatus").toString();
    return status != u"loading"_s && !status.isEmpty() && now != nullptr &&
                   (before.isNull() || now != before.data())
               ? now
               : nullptr;
  };
  student->setProperty("tab", 1);
  const QPointer<QObject> mathUnits = student->property("catalogUnits").value<QObject*>();
  student->setProperty("subjectIndex", 1);
  QObject* units = nullptr;
  waitFor(u"the Chinese units"_s, [&] { return (units = unitsOther(mathUnits)) != nullptr; });
  const QPointer<QObject> chineseUnits = units;
  mustInvoke(units, "enterSelected");
  QObject* detail = tour.state("kivo::CatalogLessonScreenState", u"the Chinese lesson"_s);
  tour.shoot(prefix + u"b-chinese-lesson-detail"_s);
  mustInvoke(detail, "startStudy", Q_ARG(QString, u"video"_s));
  QObject* video = tour.state("kivo::StudyVideoState", u"the Chinese video page"_s);
  waitFor(u"the Chinese video opened"_s, [&] { return video->property("phase") != u"opening"_s; });
  if (video->property("phase") != u"ready"_s) {
    throw std::runtime_error("tour: the Chinese preview video did not open");
  }
  mustInvoke(video, "startTogglePlay");
  waitFor(u"the Chinese video playing"_s, [&] {
    return video->property("durationMs").toReal() > 0 && video->property("positionMs").toReal() > 0;
  });
  const qreal third = video->property("durationMs").toReal() / 3;
  mustInvoke(video, "seek", Q_ARG(qreal, third));
  waitFor(u"the Chinese video past its third"_s,
          [&] { return video->property("positionMs").toReal() >= third + 600; });
  mustInvoke(video, "startTogglePlay");
  waitFor(u"the Chinese video paused"_s, [&] { return !video->property("playing").toBool(); });
  const QString name = prefix + u"c-video-chinese-playing"_s;
  tour.shoot(name);
  const qreal ratio = video->property("aspectRatio").toReal();
  const qreal height = video->property("pictureHeight").toReal();
  if (std::abs(ratio - 4.0 / 3.0) > 0.01 || height <= 0 ||
      std::abs(video->property("pictureWidth").toReal() / height - ratio) > ratio * 0.01) {
    tour.problem(name + u": the Chinese preview is not shown 4:3"_s);
  }
  tour.requireInView(name, {u"videoProgress"_s, u"videoPicture"_s, u"seekBar"_s, u"playButton"_s,
                            u"speedMenu"_s, u"clockText"_s});
  closePage(tour, video, "kivo::StudyVideoState");
  closePage(tour, detail, "kivo::CatalogLessonScreenState");
  student->setProperty("subjectIndex", 0);
  waitFor(u"the maths units again"_s, [&] { return unitsOther(chineseUnits) != nullptr; });
}

// A text written with an input method left in full-width mode: digits and
// Latin letters in their full-width forms.
QString fullWidth(const QString& text) {
  QString typed = text;
  for (QChar& character : typed) {
    const char16_t unit = character.unicode();
    if ((unit >= u'0' && unit <= u'9') || (unit >= u'A' && unit <= u'Z') ||
        (unit >= u'a' && unit <= u'z')) {
      character = QChar(static_cast<char16_t>(unit + 0xFEE0));
    }
  }
  return typed;
}

// A whole practice round by keys alone: the round opened from the lesson
// detail with Enter, each option chosen with Space and submitted, each typed
// answer written through a full-width input method (it arrives half-width)
// and submitted with Enter, a subjective answer self-assessed, "下一题" and
// "查看结果" pressed, and the end of the round left with Esc. A round without
// a subjective question is put aside for a new one, as in the mouse round.
void keysPracticeRound(Tour& tour, int& shot) {
  tour.window().requestActivate();
  tour.requireFocusRing(tour.tabTo(u"practiceButton"_s, Qt::Key_Tab, 40));
  tour.key(Qt::Key_Return);
  QObject* round = tour.state("kivo::PracticeScreenState", u"the practice round by Enter"_s);
  auto* page = qobject_cast<QQuickItem*>(round->parent());
  const auto loaded = [&] {
    waitFor(u"the round loaded"_s, [&] { return !round->property("loading").toBool(); });
    if (round->property("failed").toBool()) {
      throw std::runtime_error("tour: the practice round did not load");
    }
  };
  const auto hasSubjective = [&] {
    const int count = round->property("count").toInt();
    bool found = false;
    for (int index = 0; index < count && !found; ++index) {
      mustInvoke(round, "moveTo", Q_ARG(int, index));
      found = round->property("questionType") == u"subjective"_s;
    }
    mustInvoke(round, "moveTo", Q_ARG(int, 0));
    return found;
  };
  loaded();
  // The round of the mouse is finished: a new one is composed.
  for (int tries = 0; tries < 12 && (round->property("finished").toBool() || !hasSubjective());
       ++tries) {
    mustInvoke(round, "startLoad", Q_ARG(bool, true));
    loaded();
  }
  if (round->property("finished").toBool() || round->property("count").toInt() < 2) {
    throw std::runtime_error("tour: no practice round to answer by keys");
  }
  if (page == nullptr || !tour.focusInside(page)) {
    throw std::runtime_error("tour: focus did not move into the practice round");
  }
  const auto shootKeys = [&](const QString& what) {
    tour.shoot(u"%1-keys-practice-%2"_s.arg(shot++, 2, 10, QChar(u'0')).arg(what));
  };
  const auto revealed = [&] {
    waitFor(u"the feedback"_s, [&] {
      return round->property("revealed").toBool() && !round->property("busy").toBool();
    });
  };
  QStringList shown;
  while (!round->property("finished").toBool()) {
    const QString type = round->property("questionType").toString();
    const QString reference = round->property("reference").toString();
    if (type == u"choice"_s) {
      QQuickItem* option = tour.tabUntil(u"the right option"_s, [&](QQuickItem* item) {
        return item->objectName() == u"option"_s &&
               gadgetField(item->property("entry"), "text") == reference;
      });
      tour.key(Qt::Key_Space);
      tour.requireFocusRing(option);
      if (!shown.contains(type)) {
        shootKeys(u"option"_s);
      }
      tour.requireFocusRing(tour.tabTo(u"submitButton"_s, Qt::Key_Tab, 40));
      tour.key(Qt::Key_Return);
    } else {
      tour.tabTo(u"answerField"_s, Qt::Key_Tab, 40);
      tour.commit(type == u"text"_s ? fullWidth(reference) : reference);
      const QString field = round->property("answerField").toString();
      if (field != reference) {
        throw std::runtime_error("tour: the answer field holds " + field.toStdString() + " for " +
                                 reference.toStdString());
      }
      if (!shown.contains(type)) {
        shootKeys(type == u"text"_s ? u"full-width-typed"_s : u"subjective-typed"_s);
      }
      if (type == u"text"_s) {
        tour.key(Qt::Key_Return);
      } else {
        tour.requireFocusRing(tour.tabTo(u"submitButton"_s, Qt::Key_Tab, 40));
        tour.key(Qt::Key_Return);
        waitFor(u"the self-assessment"_s,
                [&] { return round->property("selfAssessing").toBool(); });
        tour.requireFocusRing(tour.tabTo(u"madeIt"_s, Qt::Key_Tab, 40));
        if (!shown.contains(type)) {
          shootKeys(u"self-assessment"_s);
        }
        tour.key(Qt::Key_Return);
      }
    }
    revealed();
    if (!round->property("answerCorrect").toBool()) {
      throw std::runtime_error("tour: a right answer typed by keys was graded wrong");
    }
    tour.requireFocusRing(tour.tabTo(u"advanceButton"_s, Qt::Key_Tab, 40));
    if (!shown.contains(type)) {
      shown << type;
      shootKeys(u"next-"_s + type);
    }
    tour.key(Qt::Key_Return);
  }
  waitFor(u"the end of the round"_s, [&] { return round->property("finished").toBool(); });
  shootKeys(u"end"_s);
  tour.key(Qt::Key_Escape);
  waitFor(u"the lesson detail by Esc"_s,
          [&] { return findByClass(&tour.window(), "kivo::PracticeScreenState") == nullptr; });
}

// A term of the shown knowledge card, tapped: its dialog over the card,
// then closed with Esc.
void termDialog(Tour& tour, QObject* cards, int shot) {
  QQuickItem* chip = tour.shownItem(u"termChip"_s);
  if (chip == nullptr) {
    throw std::runtime_error("tour: the knowledge card shows no term");
  }
  tour.scrollIntoView(u"termChips"_s);
  tour.click(chip);
  auto* dialog = cards->parent()->findChild<QObject*>(u"termDialog"_s);
  waitFor(u"the term dialog"_s,
          [&] { return dialog != nullptr && dialog->property("opened").toBool(); });
  tour.shoot(u"%1a-knowledge-term"_s.arg(shot, 2, 10, QChar(u'0')));
  tour.key(Qt::Key_Escape);
  waitFor(u"the term dialog closed"_s, [&] { return !dialog->property("visible").toBool(); });
}

// The profile form's grade list opened; then a long nickname saved and the
// profile tab in a 400-wide window, where the banner's text must keep clear
// of its picture.
void longNickname(Tour& tour, QObject* student, int& shot) {
  mustInvoke(student, "startEditProfile");
  QObject* form = tour.state("kivo::ProfileFormState", u"the profile form"_s);
  auto* grades = tour.window().contentItem()->findChild<QQuickItem*>(u"gradeDropDownBox"_s);
  if (grades == nullptr) {
    throw std::runtime_error("tour: the profile form has no grade list");
  }
  auto* popup = grades->property("popup").value<QObject*>();
  mustInvoke(popup, "open");
  waitFor(u"the grade list"_s, [&] { return popup->property("opened").toBool(); });
  tour.shoot(u"%1-profile-grade-list"_s.arg(shot++, 2, 10, QChar(u'0')));
  mustInvoke(popup, "close");
  waitFor(u"the grade list closed"_s, [&] { return !popup->property("visible").toBool(); });
  form->setProperty("nickname", u"小萤火虫爱学习的王小明同学"_s);
  mustInvoke(form, "startSubmit");
  waitFor(u"the profile saved"_s,
          [&] { return findByClass(&tour.window(), "kivo::ProfileFormState") == nullptr; });
  const QSize normal = tour.window().size();
  tour.resize(400, 800);
  tour.shoot(u"%1-profile-long-nickname-400"_s.arg(shot++, 2, 10, QChar(u'0')));
  tour.resize(normal.width(), normal.height());
}

// The rest reminder over a lesson's knowledge cards: the service is told to
// remind at once, the cards are opened from the lesson detail, the reminder
// shot and "知道了" tapped; the service's rule is put back.
void restReminder(Tour& tour, QObject* student, int& shot) {
  const QJsonValue reminder = tour.admin("GET", u"/rules"_s).value(u"reminderSeconds"_s);
  tour.admin("POST", u"/rules"_s, {{u"reminderSeconds"_s, 0}});
  try {
    student->setProperty("tab", 1);
    QObject* units = nullptr;
    waitFor(u"the units view"_s, [&] {
      return (units = student->property("catalogUnits").value<QObject*>()) != nullptr;
    });
    mustInvoke(units, "enterSelected");
    QObject* detail = tour.state("kivo::CatalogLessonScreenState", u"the lesson detail"_s);
    mustInvoke(detail, "startStudy", Q_ARG(QString, u"reading"_s));
    QObject* cards = tour.state("kivo::KnowledgeScreenState", u"the knowledge cards"_s);
    QQuickItem* ok = nullptr;
    waitFor(u"the rest reminder"_s, [&] { return (ok = tour.shownItem(u"restReminderOk"_s)); });
    tour.shoot(u"%1-rest-reminder"_s.arg(shot++, 2, 10, QChar(u'0')));
    tour.click(ok);
    waitFor(u"the rest reminder closed"_s,
            [&] { return tour.shownItem(u"restReminderOk"_s) == nullptr; });
    closePage(tour, cards, "kivo::KnowledgeScreenState");
    closePage(tour, detail, "kivo::CatalogLessonScreenState");
  } catch (...) {
    tour.admin("POST", u"/rules"_s, {{u"reminderSeconds"_s, reminder}});
    throw;
  }
  tour.admin("POST", u"/rules"_s, {{u"reminderSeconds"_s, reminder}});
}

// Lifts the service's quiet hours while the tour studies (it may run at any
// hour) and puts the rule back afterwards, also when the tour fails.
class StudyHoursOpen {
 public:
  explicit StudyHoursOpen(Tour& tour) : tour_(tour) {
    quietHours_ = tour_.admin("GET", u"/rules"_s).value(u"quietHours"_s);
    tour_.admin("POST", u"/rules"_s, {{u"quietHours"_s, QJsonValue(QJsonValue::Null)}});
  }
  ~StudyHoursOpen() {
    try {
      tour_.admin("POST", u"/rules"_s, {{u"quietHours"_s, quietHours_}});
    } catch (const std::exception& e) {
      std::fprintf(stderr, "%s\n", e.what());
    }
  }

 private:
  Tour& tour_;
  QJsonValue quietHours_;
};

// A Chinese lesson and the Chinese mastery map: the lesson's own points in
// the catalogue, its knowledge cards (its characters with pinyin and stroke
// counts) and a practice round's first questions. Named apart from the
// numbered shots, so the others keep their names.
void chineseLesson(Tour& tour, QObject* student) {
  tour.resize(1280, 720);
  student->setProperty("tab", 1);
  student->setProperty("subjectIndex", 1);
  QObject* units = nullptr;
  waitFor(u"the Chinese units view"_s, [&] {
    units = student->property("catalogUnits").value<QObject*>();
    return units != nullptr &&
           units->property("selectedLessonId").toString().startsWith(u"chinese-"_s);
  });
  tour.shoot(u"c1-chinese-courses"_s);
  mustInvoke(units, "enterSelected");
  QObject* detail = tour.state("kivo::CatalogLessonScreenState", u"the Chinese lesson detail"_s);
  tour.shoot(u"c2-chinese-lesson-detail"_s);

  mustInvoke(detail, "startStudy", Q_ARG(QString, u"reading"_s));
  QObject* cards = tour.state("kivo::KnowledgeScreenState", u"the Chinese knowledge cards"_s);
  waitFor(u"the restored Chinese cards"_s, [&] { return cards->property("restored").toBool(); });
  tour.shoot(u"c3-chinese-knowledge-cards"_s);
  closePage(tour, cards, "kivo::KnowledgeScreenState");

  mustInvoke(detail, "startStudy", Q_ARG(QString, u"practice"_s));
  QObject* round = tour.state("kivo::PracticeScreenState", u"the Chinese practice round"_s);
  waitFor(u"the Chinese round loaded"_s, [&] { return !round->property("loading").toBool(); });
  if (round->property("failed").toBool() || round->property("count").toInt() < 3) {
    throw std::runtime_error("tour: the Chinese practice round did not load");
  }
  // One shot of each question type the round has.
  QStringList shown;
  const int count = round->property("count").toInt();
  for (int index = 0; index < count; ++index) {
    mustInvoke(round, "moveTo", Q_ARG(int, index));
    const QString type = round->property("questionType").toString();
    if (!shown.contains(type)) {
      shown << type;
      tour.shoot(u"c4-chinese-practice-%1"_s.arg(type));
    }
  }
  // The questions about a stroke count and the reading aloud, from the
  // rounds composed until each has come up.
  QStringList wanted = {u"几画"_s, u"大声朗读"_s};
  for (int tries = 0; tries < 12 && !wanted.isEmpty(); ++tries) {
    if (tries > 0) {
      mustInvoke(round, "startLoad", Q_ARG(bool, true));
      waitFor(u"the Chinese round loaded"_s, [&] { return !round->property("loading").toBool(); });
    }
    const int size = round->property("count").toInt();
    for (int index = 0; index < size && !wanted.isEmpty(); ++index) {
      mustInvoke(round, "moveTo", Q_ARG(int, index));
      const QString prompt = round->property("prompt").toString();
      for (const QString& part : wanted) {
        if (prompt.contains(part)) {
          tour.shoot(part == u"几画"_s ? u"c4-chinese-practice-strokes"_s
                                       : u"c4-chinese-practice-reading"_s);
          wanted.removeOne(part);
          break;
        }
      }
    }
  }
  closePage(tour, round, "kivo::PracticeScreenState");
  closePage(tour, detail, "kivo::CatalogLessonScreenState");

  student->setProperty("tab", 2);
  QObject* hub = nullptr;
  waitFor(u"the practice hub"_s, [&] {
    hub = student->property("practiceHub").value<QObject*>();
    return hub != nullptr && hub->property("status") != u"loading"_s;
  });
  mustInvoke(hub, "chooseSubject", Q_ARG(int, 1));
  waitFor(u"the Chinese mastery map"_s, [&] {
    return hub->property("subjectIndex").toInt() == 1 && hub->property("status") != u"loading"_s &&
           !rowFields(hub->property("unitMaps"), "label").isEmpty();
  });
  tour.shoot(u"c5-chinese-mastery"_s);
  mustInvoke(hub, "chooseSubject", Q_ARG(int, 0));
  student->setProperty("subjectIndex", 0);
}

// Where a child could meet a dead end: the home on its stored copy while the
// service is away, a refusal that ends a study session, and a parent's number
// on the sign-in screen. Each must say what is going on in words.
void deadEnds(Tour& tour, QObject* home, QObject* student, int& shot) {
  tour.resize(1280, 720);
  // After the round, the mastery map has points in more than one state; each
  // says its state in words.
  student->setProperty("tab", 2);
  QObject* hub = nullptr;
  waitFor(u"the practice hub"_s, [&] {
    hub = student->property("practiceHub").value<QObject*>();
    return hub != nullptr && hub->property("status") == u"summary"_s;
  });
  tour.shoot(u"%1-practice-mastery-words"_s.arg(shot++, 2, 10, QChar(u'0')));

  student->setProperty("tab", 0);
  waitFor(u"the dashboard"_s,
          [&] { return student->property("overviewStatus") == u"dashboard"_s; });

  // The service refuses connections: a refresh serves the stored overview
  // and the home says since when.
  tour.admin("POST", u"/refuse"_s, {{u"millis"_s, 60000}});
  mustInvoke(student, "startRefresh");
  waitFor(u"the offline note"_s,
          [&] { return !student->property("offlineNote").toString().isEmpty(); });
  tour.shoot(u"%1-home-offline-note"_s.arg(shot, 2, 10, QChar(u'0')));
  tour.resize(800, 1000);
  tour.shoot(u"%1a-home-offline-note-narrow"_s.arg(shot++, 2, 10, QChar(u'0')));
  tour.resize(1280, 720);
  tour.admin("DELETE", u"/refuse"_s);
  mustInvoke(student, "startRefresh");
  waitFor(u"the note gone once the service answers"_s,
          [&] { return student->property("offlineNote").toString().isEmpty(); });

  // Quiet hours begin during a round: the next study check closes it, and
  // the reason stays on the home until the child closes it.
  mustInvoke(student, "startRecommend");
  QObject* round = tour.state("kivo::PracticeScreenState", u"a round to be ended"_s);
  waitFor(u"the round loaded"_s, [&] { return !round->property("loading").toBool(); });
  tour.admin("POST", u"/rules"_s, {{u"quietHours"_s, u"00:00-23:59"_s}});
  waitFor(
      u"the refusal of the next study check"_s,
      [&] { return !student->property("refusal").toString().isEmpty(); }, 40000);
  waitFor(u"the round closed"_s,
          [&] { return findByClass(&tour.window(), "kivo::PracticeScreenState") == nullptr; });
  tour.shoot(u"%1-study-refused"_s.arg(shot++, 2, 10, QChar(u'0')));
  settle(8000);
  if (student->property("refusal").toString().isEmpty()) {
    throw std::runtime_error("tour: the refusal went away by itself");
  }
  tour.shoot(u"%1a-study-refused-after-8-s"_s.arg(shot - 1, 2, 10, QChar(u'0')));
  tour.resize(800, 1000);
  tour.shoot(u"%1b-study-refused-narrow"_s.arg(shot - 1, 2, 10, QChar(u'0')));
  tour.resize(1280, 720);
  // "知道了" has the focus when the note opens.
  tour.requireFocusRing(tour.tabTo(u"refusalClose"_s));
  tour.key(Qt::Key_Return);
  waitFor(u"the refusal closed by its button"_s,
          [&] { return student->property("refusal").toString().isEmpty(); });
  tour.admin("POST", u"/rules"_s, {{u"quietHours"_s, QJsonValue(QJsonValue::Null)}});

  // A parent's number signs in but stays here, and the screen says why.
  student->setProperty("tab", 3);
  mustInvoke(student, "startSignOut");
  waitFor(u"the sign-in screen"_s, [&] { return home->property("screen") == u"welcome"_s; });
  QObject* welcome = tour.state("kivo::WelcomeScreenState", u"the sign-in state"_s);
  welcome->setProperty("phone", u"13900000000"_s);
  mustInvoke(welcome, "startRequest");
  QObject* captcha = tour.state("kivo::OtpCaptchaDialogState", u"the captcha dialog"_s);
  waitFor(u"a captcha"_s, [&] { return captcha->property("hasCaptcha").toBool(); });
  captcha->setProperty("answer", tour.captchaDigits(captcha->property("captchaId").toString()));
  mustInvoke(captcha, "startSend");
  waitFor(u"the parent's code step"_s, [&] { return welcome->property("codeStep").toBool(); });
  welcome->setProperty("code", welcome->property("developmentCode"));
  mustInvoke(welcome, "startVerify");
  waitFor(u"the reason for a parent's number"_s,
          [&] { return !welcome->property("error").toString().isEmpty(); });
  if (welcome->property("codeStep").toBool() || home->property("screen") != u"welcome"_s) {
    throw std::runtime_error("tour: a parent's number left the phone step");
  }
  tour.shoot(u"%1-sign-in-parent-number"_s.arg(shot++, 2, 10, QChar(u'0')));
}

void run(Tour& tour, const QString& phone) {
  const StudyHoursOpen open(tour);
  QObject* home = tour.home();
  waitFor(u"the sign-in screen"_s, [&] { return home->property("screen") == u"welcome"_s; });
  tour.shoot(u"01-sign-in-wide"_s);
  tour.resize(600, 1000);
  tour.shoot(u"02-sign-in-narrow"_s);
  tour.resize(1280, 720);

  // Signed in with the keyboard alone: Tab to the field, the number typed,
  // Tab to the button and Space; the captcha typed into its field, Tab to
  // "发送短信验证码" and Enter; the code typed and Enter.
  QObject* welcome = tour.state("kivo::WelcomeScreenState", u"the sign-in state"_s);
  tour.window().requestActivate();
  settle(200);
  tour.tabTo(u"phoneField"_s);
  tour.type(phone);
  tour.requireFocusRing(tour.tabTo(u"mainButton"_s));
  tour.shoot(u"02a-keys-sign-in-button"_s);
  tour.key(Qt::Key_Space);
  QObject* captcha = tour.state("kivo::OtpCaptchaDialogState", u"the captcha dialog"_s);
  waitFor(u"a captcha"_s, [&] { return captcha->property("hasCaptcha").toBool(); });
  tour.shoot(u"03-captcha"_s);
  tour.tabTo(u"answerField"_s);
  tour.type(tour.captchaDigits(captcha->property("captchaId").toString()));
  tour.requireFocusRing(tour.tabTo(u"sendButton"_s));
  tour.shoot(u"03a-keys-captcha-send"_s);
  tour.key(Qt::Key_Return);
  waitFor(u"the code step"_s, [&] { return welcome->property("codeStep").toBool(); });
  tour.tabTo(u"codeField"_s);
  tour.type(welcome->property("developmentCode").toString());
  tour.shoot(u"04-code"_s);
  tour.key(Qt::Key_Return);
  waitFor(u"the student home"_s, [&] {
    const QString screen = home->property("screen").toString();
    if (screen == u"welcome"_s && !welcome->property("error").toString().isEmpty()) {
      throw std::runtime_error("tour: sign-in failed: " +
                               welcome->property("error").toString().toStdString());
    }
    return screen == u"student"_s;
  });

  // The student home's four tabs, wide (navigation rail) and narrow (bottom bar).
  QObject* student = tour.state("kivo::StudentHomeState", u"the student home"_s);
  const auto showTab = [&](int tab) {
    student->setProperty("tab", tab);
    if (tab == 0) {
      waitFor(u"the dashboard"_s,
              [&] { return student->property("overviewStatus") != u"loading"_s; });
    } else if (tab == 1) {
      waitFor(u"the catalogue"_s, [&] {
        const QString status = student->property("catalogStatus").toString();
        return status != u"loading"_s && !status.isEmpty();
      });
    } else if (tab == 2) {
      QObject* hub = nullptr;
      waitFor(u"the practice hub"_s, [&] {
        hub = student->property("practiceHub").value<QObject*>();
        return hub != nullptr && hub->property("status") != u"loading"_s;
      });
    }
  };
  // The navigation rail by keys: Tab to "课程", its ring, Enter opens it.
  waitFor(u"the dashboard"_s, [&] { return student->property("overviewStatus") != u"loading"_s; });
  tour.requireFocusRing(tour.tabTo(u"railItem1"_s));
  tour.shoot(u"04a-keys-rail"_s);
  tour.key(Qt::Key_Return);
  waitFor(u"the courses tab by Enter"_s, [&] { return student->property("tab").toInt() == 1; });

  const char* tabNames[] = {"home", "courses", "practice", "profile"};
  int shot = 5;
  for (const QSize size : {QSize(1280, 720), QSize(800, 1000)}) {
    tour.resize(size.width(), size.height());
    for (int tab = 0; tab < 4; ++tab) {
      showTab(tab);
      const QString width = size.width() >= 1120 ? u"wide"_s : u"narrow"_s;
      tour.shoot(u"%1-%2-%3"_s.arg(shot++, 2, 10, QChar(u'0'))
                     .arg(QString::fromLatin1(tabNames[tab]), width));
      // The practice hub's recommendation card on its dark ground, further
      // down.
      if (tab == 2) {
        tour.scrollIntoView(u"recommendationCard"_s);
        tour.shoot(
            u"%1a-practice-recommendation-%2"_s.arg(shot - 1, 2, 10, QChar(u'0')).arg(width));
      }
    }
  }

  // A lesson opened by keys alone: Tab to a lesson tile, Enter; focus is
  // inside the lesson detail, Tab reaches its first button; Esc goes back
  // and focus is on the tile again, ring and all.
  tour.resize(1280, 720);
  showTab(1);
  QQuickItem* tile = tour.tabUntil(u"a lesson tile"_s, [](QQuickItem* item) {
    return QByteArray(item->metaObject()->className()).startsWith("LessonTile");
  });
  tour.requireFocusRing(tile);
  tour.key(Qt::Key_Return);
  QObject* keyedDetail = tour.state("kivo::CatalogLessonScreenState", u"the lesson by Enter"_s);
  auto* keyedPage = qobject_cast<QQuickItem*>(keyedDetail->parent());
  if (keyedPage == nullptr || !tour.focusInside(keyedPage)) {
    throw std::runtime_error("tour: focus did not move into the opened lesson");
  }
  tour.requireFocusRing(tour.tabTo(u"videoButton"_s));
  tour.shoot(u"%1a-keys-lesson-detail"_s.arg(shot, 2, 10, QChar(u'0')));
  tour.key(Qt::Key_Escape);
  waitFor(u"the catalogue by Esc"_s,
          [&] { return findByClass(&tour.window(), "kivo::CatalogLessonScreenState") == nullptr; });
  if (tour.focused() != tile) {
    throw std::runtime_error("tour: focus did not come back to the lesson tile");
  }
  tour.requireFocusRing(tile);

  // Before the maths lesson, so that it stays the one last studied.
  chinesePreview(tour, student, shot);

  // The lesson detail of the first lesson of the volume.
  QObject* units = nullptr;
  waitFor(u"the units view"_s,
          [&] { return (units = student->property("catalogUnits").value<QObject*>()) != nullptr; });
  mustInvoke(units, "enterSelected");
  QObject* detail = tour.state("kivo::CatalogLessonScreenState", u"the lesson detail"_s);
  tour.shoot(u"%1-lesson-detail"_s.arg(shot++, 2, 10, QChar(u'0')));

  previewVideo(tour, detail, shot);

  // The knowledge cards of the lesson, then back to the detail.
  mustInvoke(detail, "startStudy", Q_ARG(QString, u"reading"_s));
  QObject* cards = tour.state("kivo::KnowledgeScreenState", u"the knowledge cards"_s);
  waitFor(u"the restored cards"_s, [&] { return cards->property("restored").toBool(); });
  tour.shoot(u"%1-knowledge-cards"_s.arg(shot++, 2, 10, QChar(u'0')));
  termDialog(tour, cards, shot - 1);
  auto* cardsBack = cards->parent()->findChild<QObject*>(u"backButton"_s);
  if (cardsBack == nullptr) {
    throw std::runtime_error("tour: the knowledge cards have no back button");
  }
  mustInvoke(cardsBack, "clicked");
  waitFor(u"the lesson detail again"_s,
          [&] { return findByClass(&tour.window(), "kivo::KnowledgeScreenState") == nullptr; });

  practiceRound(tour, detail, shot);
  keysPracticeRound(tour, shot);

  auto* back = detail->parent()->findChild<QObject*>(u"backButton"_s);
  if (back == nullptr) {
    throw std::runtime_error("tour: the lesson detail has no back button");
  }
  mustInvoke(back, "clicked");
  waitFor(u"the home again"_s,
          [&] { return findByClass(&tour.window(), "kivo::CatalogLessonScreenState") == nullptr; });

  // A round the service recommends, from the practice hub's action.
  mustInvoke(student, "startRecommend");
  QObject* recommended = tour.state("kivo::PracticeScreenState", u"the recommended round"_s);
  waitFor(u"the recommended round loaded"_s,
          [&] { return !recommended->property("loading").toBool(); });
  tour.shoot(u"%1-recommended-round"_s.arg(shot++, 2, 10, QChar(u'0')));
  closePage(tour, recommended, "kivo::PracticeScreenState");

  chineseLesson(tour, student);

  showTab(3);
  mustInvoke(student, "startEditProfile");
  QObject* form = tour.state("kivo::ProfileFormState", u"the profile form"_s);
  tour.shoot(u"%1-profile-form"_s.arg(shot++, 2, 10, QChar(u'0')));
  mustInvoke(form, "cancel");
  waitFor(u"the profile form closed"_s,
          [&] { return findByClass(&tour.window(), "kivo::ProfileFormState") == nullptr; });
  longNickname(tour, student, shot);
  restReminder(tour, student, shot);

  deadEnds(tour, home, student, shot);
}

}  // namespace

int main(int argc, char** argv) {
  QGuiApplication application(argc, argv);
  QCommandLineParser parser;
  parser.addOptions({{u"data"_s, u"folder holding app.so"_s, u"dir"_s},
                     {u"out"_s, u"folder for the screenshots"_s, u"dir"_s},
                     {u"admin"_s, u"admin address of the local service"_s, u"url"_s},
                     {u"service-data"_s, u"data folder of the local service"_s, u"dir"_s},
                     {u"ca"_s, u"CA file of the local service"_s, u"file"_s},
                     {u"phone"_s, u"number to sign in with"_s, u"number"_s}});
  parser.process(application);
  QDir().mkpath(parser.value(u"out"_s));
  kivo::test::activateAccessibility();

  // The program's own main window: its plug-ins and the compact video window.
  kivo::shell::LumoWindow shell(
      kivo::engine::StartSettings::fromDataFolder(parser.value(u"data"_s), {}));
  if (!shell.open(u"曜禾学堂"_s, QPoint(10, 10), QSize(1280, 720))) {
    return 1;
  }
  QQuickWindow& window = *shell.engine()->view();
  waitFor(u"the main window"_s, [&] { return window.isVisible(); });
  try {
    Tour tour(window, *shell.engine(), parser.value(u"out"_s), parser.value(u"admin"_s),
              parser.value(u"ca"_s));
    tour.setAdminToken(kivo::test::readAdminToken(parser.value(u"service-data"_s)));
    const QString phone = parser.isSet(u"phone"_s) ? parser.value(u"phone"_s) : u"13800138000"_s;
    tour.printed = {u"01-sign-in-wide"_s, u"05-home-wide"_s};
    run(tour, phone);
    if (!tour.problems().isEmpty()) {
      std::fprintf(stderr, "tour: unnamed, out of view, too small or too faint:\n%s\n",
                   qPrintable(tour.problems().join(u'\n')));
      return 1;
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
