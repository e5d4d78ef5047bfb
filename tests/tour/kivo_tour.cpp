// Walks through the app's screens the way a student would and saves a
// screenshot of each:
//   kivo_tour --data DIR --out DIR --admin URL --ca FILE [--phone NUMBER]
// DIR holds app.so; URL is the local service's admin address. The program
// reaches the screens' state objects through Qt's property system only, so it
// needs no link to the application library.

#include "kivo/engine/engine.h"
#include "kivo/engine/start_settings.h"
#include "kivo/engine/view_controller.h"

#include <QCommandLineParser>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QGuiApplication>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QThread>
#include <QUrlQuery>

#include <cstdio>
#include <functional>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {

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
    std::printf("tour: %s\n", qPrintable(path));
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

  QString captchaDigits(const QString& id) {
    QUrl url(admin_ + u"/captcha"_s);
    QUrlQuery query;
    query.addQueryItem(u"id"_s, id);
    url.setQuery(query);
    QNetworkRequest request(url);
    request.setSslConfiguration(tls_);
    std::unique_ptr<QNetworkReply> reply(network_.get(request));
    waitFor(u"the captcha digits"_s, [&] { return reply->isFinished(); });
    const auto data = QJsonDocument::fromJson(reply->readAll()).object().value(u"data"_s);
    return data.toObject().value(u"code"_s).toString();
  }

  QQuickWindow& window() { return window_; }

  void resize(int width, int height) {
    window_.resize(width, height);
    settle(400);
  }

 private:
  QQuickWindow& window_;
  kivo::engine::Engine& engine_;
  QString out_;
  QString admin_;
  QSslConfiguration tls_;
  QNetworkAccessManager network_;
};

void run(Tour& tour, const QString& phone) {
  QObject* home = tour.home();
  waitFor(u"the sign-in screen"_s, [&] { return home->property("screen") == u"welcome"_s; });
  tour.shoot(u"01-sign-in-wide"_s);
  tour.resize(600, 1000);
  tour.shoot(u"02-sign-in-narrow"_s);
  tour.resize(1280, 720);

  QObject* welcome = tour.state("kivo::WelcomeScreenState", u"the sign-in state"_s);
  welcome->setProperty("phone", phone);
  QMetaObject::invokeMethod(welcome, "startRequest");
  QObject* captcha = tour.state("kivo::OtpCaptchaDialogState", u"the captcha dialog"_s);
  waitFor(u"a captcha"_s, [&] { return captcha->property("hasCaptcha").toBool(); });
  tour.shoot(u"03-captcha"_s);
  captcha->setProperty("answer", tour.captchaDigits(captcha->property("captchaId").toString()));
  QMetaObject::invokeMethod(captcha, "startSend");
  waitFor(u"the code step"_s, [&] { return welcome->property("codeStep").toBool(); });
  tour.shoot(u"04-code"_s);

  welcome->setProperty("code", welcome->property("developmentCode"));
  QMetaObject::invokeMethod(welcome, "startVerify");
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
  const char* tabNames[] = {"home", "courses", "practice", "profile"};
  int shot = 5;
  for (const QSize size : {QSize(1280, 720), QSize(800, 1000)}) {
    tour.resize(size.width(), size.height());
    for (int tab = 0; tab < 4; ++tab) {
      showTab(tab);
      tour.shoot(u"%1-%2-%3"_s.arg(shot++, 2, 10, QChar(u'0'))
                     .arg(QString::fromLatin1(tabNames[tab]))
                     .arg(size.width() >= 1120 ? u"wide"_s : u"narrow"_s));
    }
  }

  // The lesson detail of the first lesson of the volume.
  tour.resize(1280, 720);
  showTab(1);
  QObject* units = nullptr;
  waitFor(u"the units view"_s,
          [&] { return (units = student->property("catalogUnits").value<QObject*>()) != nullptr; });
  QMetaObject::invokeMethod(units, "enterSelected");
  QObject* detail = tour.state("kivo::CatalogLessonScreenState", u"the lesson detail"_s);
  tour.shoot(u"%1-lesson-detail"_s.arg(shot++, 2, 10, QChar(u'0')));

  // The knowledge cards of the lesson, then back to the detail.
  QMetaObject::invokeMethod(detail, "startStudy", Q_ARG(QString, u"reading"_s));
  QObject* cards = tour.state("kivo::KnowledgeScreenState", u"the knowledge cards"_s);
  waitFor(u"the restored cards"_s, [&] { return cards->property("restored").toBool(); });
  tour.shoot(u"%1-knowledge-cards"_s.arg(shot++, 2, 10, QChar(u'0')));
  auto* cardsBack = cards->parent()->findChild<QObject*>(u"backButton"_s);
  if (cardsBack == nullptr) {
    throw std::runtime_error("tour: the knowledge cards have no back button");
  }
  QMetaObject::invokeMethod(cardsBack, "clicked");
  waitFor(u"the lesson detail again"_s,
          [&] { return findByClass(&tour.window(), "kivo::KnowledgeScreenState") == nullptr; });

  auto* back = detail->parent()->findChild<QObject*>(u"backButton"_s);
  if (back == nullptr) {
    throw std::runtime_error("tour: the lesson detail has no back button");
  }
  QMetaObject::invokeMethod(back, "clicked");
  waitFor(u"the home again"_s,
          [&] { return findByClass(&tour.window(), "kivo::CatalogLessonScreenState") == nullptr; });

  showTab(3);
  QMetaObject::invokeMethod(student, "startEditProfile");
  QObject* form = tour.state("kivo::ProfileFormState", u"the profile form"_s);
  tour.shoot(u"%1-profile-form"_s.arg(shot++, 2, 10, QChar(u'0')));
  QMetaObject::invokeMethod(form, "cancel");
}

}  // namespace

int main(int argc, char** argv) {
  QGuiApplication application(argc, argv);
  QCommandLineParser parser;
  parser.addOptions({{u"data"_s, u"folder holding app.so"_s, u"dir"_s},
                     {u"out"_s, u"folder for the screenshots"_s, u"dir"_s},
                     {u"admin"_s, u"admin address of the local service"_s, u"url"_s},
                     {u"ca"_s, u"CA file of the local service"_s, u"file"_s},
                     {u"phone"_s, u"number to sign in with"_s, u"number"_s}});
  parser.process(application);
  QDir().mkpath(parser.value(u"out"_s));

  auto controller = kivo::engine::ViewController::create(
      1280, 720, kivo::engine::StartSettings::fromDataFolder(parser.value(u"data"_s), {}));
  if (!controller) {
    return 1;
  }
  QQuickWindow& window = *controller->view();
  window.setTitle(u"曜禾学堂"_s);
  window.setPosition(10, 10);
  window.show();
  try {
    Tour tour(window, *controller->engine(), parser.value(u"out"_s), parser.value(u"admin"_s),
              parser.value(u"ca"_s));
    const QString phone = parser.isSet(u"phone"_s) ? parser.value(u"phone"_s) : u"13800138000"_s;
    run(tour, phone);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
