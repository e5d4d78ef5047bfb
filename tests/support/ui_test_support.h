#pragma once

// Doubles and helpers shared by the screen suites: views over the QML modules,
// finding and clicking their items, the snack bar, the warning log.

#include "data/school_repository.h"
#include "domain/errors.h"
#include "presentation/shared/kivo_ui.h"
#include "presentation/signin/welcome_screen.h"
#include "support/manual_clock.h"

#include <QBuffer>
#include <QCoro/QCoroSignal>
#include <QFile>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QQuickWindow>
#include <QStringList>
#include <QTest>

#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <vector>

namespace kivo::test {

// Holds every call of a double until opened (to look at states in between).
class Gate : public QObject {
  Q_OBJECT

 public:
  bool closed = false;
  void open() {
    closed = false;
    Q_EMIT opened();
  }
  QCoro::Task<void> pass() {
    if (closed) {
      auto opening = qCoro(this, &Gate::opened);
      co_await opening;
    }
  }

 Q_SIGNALS:
  void opened();
};

// A small PNG showing `digits`, like the service's captcha.
inline QByteArray captchaPng(const QString& digits = QStringLiteral("4821")) {
  QImage image(168, 58, QImage::Format_ARGB32);
  image.fill(QColor(0xE8, 0xEE, 0xF6));
  {
    QPainter painter(&image);
    QFont font;
    font.setPixelSize(34);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(QColor(0x24, 0x4F, 0x78));
    painter.drawText(image.rect(), Qt::AlignCenter, digits);
  }
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

// The sign-in calls of the repository, scripted by the test.
class FakeSchoolRepository final : public SchoolRepository {
 public:
  std::function<OtpCaptcha()> captcha = [] {
    return OtpCaptcha{QStringLiteral("captcha-1"), captchaPng(), 4};
  };
  std::function<OtpChallenge(CaptchaAnswer, QString)> otp = [](CaptchaAnswer, QString) {
    return OtpChallenge{QStringLiteral("challenge-1"), QStringLiteral("246810")};
  };
  std::function<SchoolSession(QString, QString)> verify = [](QString, QString) {
    return SchoolSession{QStringLiteral("token"), SchoolRole::student, QStringLiteral("s-1"),
                         std::nullopt};
  };
  Gate gate;
  QStringList calls;

  QCoro::Task<OtpCaptcha> loadOtpCaptcha() override {
    calls << QStringLiteral("captcha");
    auto passing = gate.pass();
    co_await std::move(passing);
    co_return captcha();
  }
  QCoro::Task<OtpChallenge> requestOtp(CaptchaAnswer answer, QString phone) override {
    calls << QStringLiteral("otp %1 %2 %3").arg(answer.id, answer.code, phone);
    auto passing = gate.pass();
    co_await std::move(passing);
    co_return otp(answer, phone);
  }
  QCoro::Task<SchoolSession> verifyOtp(QString challengeId, QString code) override {
    calls << QStringLiteral("verify %1 %2").arg(challengeId, code);
    auto passing = gate.pass();
    co_await std::move(passing);
    co_return verify(challengeId, code);
  }
  QCoro::Task<void> remember(SchoolSession) override { return unused<void>(); }
  QCoro::Task<std::optional<SchoolSession>> restore() override {
    return unused<std::optional<SchoolSession>>();
  }
  QCoro::Task<void> logout(SchoolSession) override { return unused<void>(); }
  QCoro::Task<CatalogBook> catalog(SchoolSession, Subject) override {
    return unused<CatalogBook>();
  }
  QCoro::Task<KeptReply> overview(SchoolSession) override { return unused<KeptReply>(); }
  QCoro::Task<CatalogNode> lesson(SchoolSession, QString) override { return unused<CatalogNode>(); }
  QCoro::Task<ChildProfile> saveProfile(SchoolSession, int, QString, int) override {
    return unused<ChildProfile>();
  }

 private:
  template <typename T>
  static QCoro::Task<T> unused() {
    throw std::logic_error("not used by the sign-in screens");
    if constexpr (std::is_void_v<T>) {
      co_return;
    } else {
      co_return T{};
    }
  }
};

// Records every warning (and worse) logged while it lives.
class WarningLog {
 public:
  WarningLog() {
    messages().clear();
    previous_ = qInstallMessageHandler(&WarningLog::handle);
  }
  ~WarningLog() { qInstallMessageHandler(previous_); }
  static QStringList& messages() {
    static QStringList list;
    return list;
  }
  // The messages logged since the last take, and none kept.
  static QStringList take() { return std::exchange(messages(), {}); }

 private:
  static void handle(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type != QtDebugMsg && type != QtInfoMsg) {
      messages() << message;
    }
  }
  QtMessageHandler previous_ = nullptr;
};

// Fails the running test with the warnings logged since the last check.
#define KIVO_VERIFY_NO_WARNINGS()                                       \
  do {                                                                  \
    const QStringList kivoLogged = ::kivo::test::WarningLog::take();    \
    QVERIFY2(kivoLogged.isEmpty(), qPrintable(kivoLogged.join(u'\n'))); \
  } while (false)

// A QML view over the Kivo.School module.
inline std::unique_ptr<QQuickView> makeView(QSize size) {
  auto view = std::make_unique<QQuickView>();
  setUpKivoUi(*view->engine());
  view->setResizeMode(QQuickView::SizeRootObjectToView);
  view->resize(size);
  return view;
}

// A shared pointer to an object the test owns, for interfaces that keep
// what they use alive.
template <typename T>
std::shared_ptr<T> unowned(T& object) {
  return std::shared_ptr<T>(&object, [](T*) {});
}

// The view `file` of whichever Kivo.School module serves it (the shared
// module's address when none does).
inline QUrl moduleUrl(const char* file) {
  const QString name = QString::fromLatin1(file);
  for (const char* module :
       {"Kivo.School.SignIn", "Kivo.School.Home", "Kivo.School.Catalog", "Kivo.School.Knowledge",
        "Kivo.School.Practice", "Kivo.School.Video", "Kivo.School.Root"}) {
    const QUrl url = kivoViewUrl(QString::fromLatin1(module), name);
    if (QFile::exists(u':' + url.path())) {
      return url;
    }
  }
  return kivoViewUrl(u"Kivo.School", name);
}

}  // namespace kivo::test

namespace kivo::test {

// Builds an item from QML text (importing QtQuick and Kivo.School) into
// `parent`, sized to it.
inline QQuickItem* createItem(QQmlEngine& engine, QQuickItem* parent, const QByteArray& body) {
  QQmlComponent component(&engine);
  component.setData("import QtQuick\nimport QtQuick.Controls\nimport Kivo.School\n" + body, QUrl());
  auto* item = qobject_cast<QQuickItem*>(component.create());
  if (item == nullptr) {
    qWarning("%s", qPrintable(component.errorString()));
    return nullptr;
  }
  item->setParent(parent);
  item->setParentItem(parent);
  item->setSize(parent->size());
  return item;
}

}  // namespace kivo::test

namespace kivo::test {

// Types ASCII `text` into the window's focused item, key by key.
inline void typeText(QWindow* window, const QString& text) {
  for (const QChar c : text) {
    QTest::keyClick(window, c.toLatin1());
  }
}

}  // namespace kivo::test

namespace kivo::test {

// Repeated delegates have no QObject parent, so views are searched along the
// item tree: `root` itself, then its descendants depth first.
inline QList<QQuickItem*> itemsNamed(QQuickItem* root, const QString& name) {
  QList<QQuickItem*> found;
  if (root == nullptr) {
    return found;
  }
  if (root->objectName() == name) {
    found << root;
  }
  for (QQuickItem* child : root->childItems()) {
    found << itemsNamed(child, name);
  }
  return found;
}

// The first of itemsNamed, or null.
inline QQuickItem* itemNamed(QQuickItem* root, const QString& name) {
  return itemsNamed(root, name).value(0);
}

// The visible ones of itemsNamed.
inline QList<QQuickItem*> visibleItemsNamed(QQuickItem* root, const QString& name) {
  QList<QQuickItem*> visible;
  for (QQuickItem* item : itemsNamed(root, name)) {
    if (item->isVisible()) {
      visible << item;
    }
  }
  return visible;
}

// A left click at the centre of `item` in its window.
inline void clickCentre(QQuickWindow* window, QQuickItem* item) {
  QTest::mouseClick(window, Qt::LeftButton, {},
                    item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
}

// The text of the window's snack bar while it is shown, else empty.
inline QString snackText(QQuickWindow& window) {
  auto* bar = window.contentItem()->findChild<QQuickItem*>(QStringLiteral("kivoSnackBar"));
  if (bar == nullptr) {
    return {};
  }
  auto* shown = bar->findChild<QQuickItem*>(QStringLiteral("snackBar"));
  auto* text = bar->findChild<QQuickItem*>(QStringLiteral("snackBarText"));
  return shown->property("shown").toBool() ? text->property("text").toString() : QString();
}

// The last text the window's snack bar was given, shown or since hidden.
inline QString lastSnackText(QQuickWindow& window) {
  auto* bar = window.contentItem()->findChild<QQuickItem*>(QStringLiteral("kivoSnackBar"));
  return bar ? bar->findChild<QQuickItem*>(QStringLiteral("snackBarText"))
                   ->property("text")
                   .toString()
             : QString();
}

}  // namespace kivo::test
