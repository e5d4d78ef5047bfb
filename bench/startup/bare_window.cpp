// A bare Qt Quick window with the Material style showing one text: the
// baseline that kivo_school's start is compared with. It reports its first
// frame on screen and runs until its window is closed.
//
// Built a second time with KIVO_BARE_WINDOW_REQUEST as the floor of a
// signed-in start: the same window plus the one HTTPS request such a start
// must make before it can show its first screen. The request goes out at
// exec, the page is built while it is under way, and the window is shown
// once the reply has come (200, or the program ends with status 3). It
// reads KIVO_BENCH_REQUEST_URL, KIVO_BENCH_REQUEST_TOKEN (sent as a bearer
// token) and KIVO_BENCH_REQUEST_CA (the one CA it trusts).

#include "bench_startup_common.h"

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>

#ifdef KIVO_BARE_WINDOW_REQUEST
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslCertificate>
#include <QSslConfiguration>

#include <cstdlib>
#endif

int main(int argc, char** argv) {
  QGuiApplication application(argc, argv);
#ifdef KIVO_BARE_WINDOW_REQUEST
  QNetworkAccessManager network;
  QNetworkRequest request(QUrl(QString::fromLocal8Bit(qgetenv("KIVO_BENCH_REQUEST_URL"))));
  request.setRawHeader("Authorization", "Bearer " + qgetenv("KIVO_BENCH_REQUEST_TOKEN"));
  request.setRawHeader("Accept", "application/json");
  QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
  tls.setCaCertificates(
      QSslCertificate::fromPath(QString::fromLocal8Bit(qgetenv("KIVO_BENCH_REQUEST_CA"))));
  request.setSslConfiguration(tls);
  QNetworkReply* reply = network.get(request);
#endif
  QQuickStyle::setStyle(QStringLiteral("Material"));
  QQmlEngine engine;
  QQuickWindow window;
  window.setTitle(QStringLiteral("曜禾学堂"));
  window.setGeometry(10, 10, 1280, 720);
  QQmlComponent component(&engine);
  component.setData(benchPageQml(), QUrl());
  auto* page = qobject_cast<QQuickItem*>(component.create());
  if (!page) return 2;
  page->setParentItem(window.contentItem());
  page->setSize(window.size());
  new FirstFrameOnScreen(&window, true);
#ifdef KIVO_BARE_WINDOW_REQUEST
  const auto answered = [reply, &window] {
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() != QNetworkReply::NoError || status != 200) {
      std::fprintf(stderr, "the request failed: %d %s\n", status, qPrintable(reply->errorString()));
      std::exit(3);
    }
    reply->readAll();
    window.show();
  };
  if (reply->isFinished()) {
    answered();
  } else {
    QObject::connect(reply, &QNetworkReply::finished, &window, answered);
  }
#else
  window.show();
#endif
  return application.exec();
}
