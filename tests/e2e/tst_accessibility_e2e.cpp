// Every screen of the app as a screen reader reads it, against the local
// school service: the screens the headless tour shows (sign-in wide and
// narrow, the captcha, the code step, the student home's four tabs wide and
// narrow, the lesson detail, the video page, the knowledge cards, a practice
// round from question to end, a recommended round, the profile form). Each
// reading must name every control and image; the sign-in screen and the
// student home must read their headings, texts and pictures, and their
// readings are printed.

#include "presentation/catalog/catalog_screen.h"
#include "presentation/home/profile_form.h"
#include "presentation/home/student_home.h"
#include "presentation/knowledge/knowledge_screen.h"
#include "presentation/practice/practice_screen.h"
#include "presentation/root/app_study_pages.h"
#include "presentation/signin/otp_captcha_dialog.h"
#include "presentation/signin/welcome_screen.h"
#include "presentation/video/study_video.h"
#include "root_view_app.h"
#include "support/accessibility_walk.h"

#include <QQuickItem>
#include <QTest>

#include <cstdio>
#include <functional>

using namespace kivo;
using namespace kivo::test;
using namespace Qt::StringLiterals;

namespace {

bool invoke(QObject* object, const char* member) {
  return object != nullptr && QMetaObject::invokeMethod(object, member);
}

// Starts the lesson's activity `kind` from its detail and waits for its
// page until `ready`; null when it does not come.
template <typename State>
State* openActivity(App& app, QObject* detail, const QString& kind,
                    const std::function<bool(State&)>& ready) {
  if (!QMetaObject::invokeMethod(detail, "startStudy", Q_ARG(QString, kind))) {
    return nullptr;
  }
  State* state = nullptr;
  const bool opened = QTest::qWaitFor(
      [&] { return (state = findState<State>(app.root.get())) != nullptr && ready(*state); },
      30000);
  return opened ? state : nullptr;
}

// Closes the top page, whose state is a `State`; false when it stays.
template <typename State>
bool closeTop(App& app) {
  app.navigator->pop();
  return QTest::qWaitFor([&] { return findState<State>(app.root.get()) == nullptr; });
}

// Reads the window as it stands and keeps what it found under `screen`.
class Reader {
 public:
  explicit Reader(App& app) : app_(app) {}

  AccessibilityReading read(const QString& screen) {
    // Let bindings, loaders and the scene settle before reading.
    QTest::qWait(150);
    AccessibilityReading reading = readAccessibility(app_.window);
    for (const QString& problem : reading.problems) {
      problems_ << screen + u": "_s + problem;
    }
    ++screens_;
    return reading;
  }

  void print(const QString& screen, const AccessibilityReading& reading) const {
    std::printf("--- %s ---\n%s\n", qPrintable(screen), qPrintable(reading.lines().join(u'\n')));
    std::fflush(stdout);
  }

  void resize(int width, int height) {
    app_.window.resize(width, height);
    app_.root->setSize(QSizeF(width, height));
  }

  QStringList problems_;
  int screens_ = 0;

 private:
  App& app_;
};

}  // namespace

class TestAccessibilityEndToEnd : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void initTestCase() {
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    activateAccessibility();
  }

  void everyScreenReadsWithNames() {
    DevService service;
    QVERIFY2(service.start(), qPrintable(service.output()));
    App app(service);
    app.homeServices = [](App& self) {
      StudentHomeServices services;
      services.pages = std::make_shared<AppStudyPages>(*self.container, *self.navigator);
      return services;
    };
    app.start();
    Reader reader(app);
    QTRY_COMPARE(app.home->screen(), u"welcome"_s);

    // The sign-in screen: its heading, subtitle, brand and illustration.
    const AccessibilityReading signIn = reader.read(u"sign-in (wide)"_s);
    reader.print(u"sign-in"_s, signIn);
    const QStringList headings = signIn.names({QAccessible::Heading});
    QVERIFY2(headings.contains(u"学生登录"_s), qPrintable(headings.join(u", "_s)));
    const QStringList texts = signIn.names({QAccessible::StaticText});
    QVERIFY(texts.contains(u"曜禾学堂"_s));
    QVERIFY(texts.contains(u"每一微光，都算数。"_s));
    QVERIFY(texts.contains(u"跟着课本每天学一点。"_s));
    QCOMPARE(signIn.names({QAccessible::Graphic}).size(), 2);  // the mark, the illustration
    QVERIFY(signIn.names({QAccessible::EditableText}).contains(u"手机号"_s));
    QVERIFY(signIn.names({QAccessible::Button}).contains(u"获取验证码"_s));
    reader.resize(600, 1000);
    reader.read(u"sign-in (narrow)"_s);
    reader.resize(1280, 720);

    QObject* welcome = findState<WelcomeScreenState>(app.root.get());
    QVERIFY(welcome != nullptr);
    welcome->setProperty("phone", u"13800138410"_s);
    QVERIFY(invoke(welcome, "startRequest"));
    QObject* captcha = nullptr;
    QTRY_VERIFY((captcha = findState<OtpCaptchaDialogState>(app.root.get())) != nullptr &&
                captcha->property("hasCaptcha").toBool());
    const AccessibilityReading dialog = reader.read(u"captcha"_s);
    QVERIFY(dialog.names({QAccessible::Heading}).contains(u"图形校验"_s));
    QVERIFY(dialog.names({QAccessible::Graphic}).contains(u"图形校验码图片"_s));
    captcha->setProperty("answer", service.captchaCode(captcha->property("captchaId").toString()));
    QVERIFY(invoke(captcha, "startSend"));
    QTRY_VERIFY(welcome->property("codeStep").toBool());
    reader.read(u"code step"_s);

    welcome->setProperty("code", service.developmentCode(u"13800138410"_s));
    QVERIFY(invoke(welcome, "startVerify"));
    QTRY_COMPARE(app.home->screen(), u"student"_s);

    // The student home's four tabs, wide and narrow.
    QObject* student = findState<StudentHomeState>(app.root.get());
    QVERIFY(student != nullptr);
    QTRY_COMPARE_WITH_TIMEOUT(student->property("overviewStatus").toString(), u"dashboard"_s,
                              20000);
    const AccessibilityReading home = reader.read(u"home (wide)"_s);
    reader.print(u"student home"_s, home);
    QCOMPARE(home.names({QAccessible::PageTab}),
             (QStringList{u"首页"_s, u"课程"_s, u"练习"_s, u"我的"_s}));
    QVERIFY(home.names({QAccessible::Heading}).contains(u"本周学习"_s));
    QVERIFY(home.names({QAccessible::Graphic}).contains(u"曜禾学堂标志：发光的小萤火虫"_s));
    QVERIFY(!home.names({QAccessible::ProgressBar}).isEmpty());
    const char* tabs[] = {"home", "courses", "practice", "profile"};
    for (const QSize size : {QSize(1280, 720), QSize(800, 1000)}) {
      reader.resize(size.width(), size.height());
      for (int tab = 0; tab < 4; ++tab) {
        student->setProperty("tab", tab);
        if (tab == 1) {
          QTRY_VERIFY_WITH_TIMEOUT(student->property("catalogStatus") == u"units"_s, 20000);
        } else if (tab == 2) {
          QTRY_VERIFY_WITH_TIMEOUT(
              student->property("practiceHub").value<QObject*>() != nullptr &&
                  student->property("practiceHub").value<QObject*>()->property("status") !=
                      u"loading"_s,
              20000);
        }
        reader.read(u"%1 (%2)"_s.arg(QString::fromLatin1(tabs[tab]),
                                     size.width() >= 1120 ? u"wide"_s : u"narrow"_s));
      }
    }
    reader.resize(1280, 720);

    // The first lesson's detail and its activities.
    student->setProperty("tab", 1);
    QObject* units = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT(
        (units = student->property("catalogUnits").value<QObject*>()) != nullptr, 20000);
    QVERIFY(invoke(units, "enterSelected"));
    QObject* detail = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT(
        (detail = findState<CatalogLessonScreenState>(app.root.get())) != nullptr, 20000);
    reader.read(u"lesson detail"_s);

    // The video page (without a player here: its notice and the way on).
    QVERIFY(openActivity<StudyVideoState>(app, detail, u"video"_s, [](StudyVideoState& video) {
      return video.property("phase") != u"opening"_s;
    }));
    reader.read(u"video"_s);
    QVERIFY(closeTop<StudyVideoState>(app));

    QVERIFY(openActivity<KnowledgeScreenState>(
        app, detail, u"reading"_s,
        [](KnowledgeScreenState& cards) { return cards.property("restored").toBool(); }));
    reader.read(u"knowledge cards"_s);
    QVERIFY(closeTop<KnowledgeScreenState>(app));

    // A practice round: each kind of question, the open scratchpad, the
    // self-assessment, the feedback and the end.
    QObject* round = openActivity<PracticeScreenState>(
        app, detail, u"practice"_s,
        [](PracticeScreenState& state) { return !state.property("loading").toBool(); });
    QVERIFY(round != nullptr);
    QVERIFY(!round->property("failed").toBool());
    const int count = round->property("count").toInt();
    for (int index = 0; index < count; ++index) {
      QVERIFY(QMetaObject::invokeMethod(round, "moveTo", Q_ARG(int, index)));
      const QString type = round->property("questionType").toString();
      reader.read(u"practice question %1 (%2)"_s.arg(index + 1).arg(type));
      if (index == 0) {
        auto* header = app.root->findChild<QQuickItem*>(u"scratchpadHeader"_s);
        if (header != nullptr && header->isVisible()) {
          QVERIFY(invoke(header, "clicked"));
          reader.read(u"practice scratchpad"_s);
        }
      }
      if (type == u"choice"_s) {
        QVERIFY(QMetaObject::invokeMethod(round, "chooseOption", Q_ARG(int, 0)));
      } else {
        round->setProperty("answerField", round->property("reference"));
      }
      QVERIFY(invoke(round, "startSubmit"));
      if (type == u"subjective"_s) {
        QTRY_VERIFY_WITH_TIMEOUT(round->property("selfAssessing").toBool(), 20000);
        reader.read(u"practice self-assessment"_s);
        QVERIFY(QMetaObject::invokeMethod(round, "startAssess", Q_ARG(bool, true)));
      }
      QTRY_VERIFY_WITH_TIMEOUT(
          round->property("revealed").toBool() && !round->property("busy").toBool(), 20000);
      reader.read(u"practice feedback %1"_s.arg(index + 1));
    }
    QVERIFY(invoke(round, "advance"));
    QTRY_VERIFY_WITH_TIMEOUT(round->property("finished").toBool(), 20000);
    reader.read(u"practice end"_s);
    QVERIFY(closeTop<PracticeScreenState>(app));
    QVERIFY(closeTop<CatalogLessonScreenState>(app));

    // A recommended round and the profile form.
    QVERIFY(invoke(student, "startRecommend"));
    QObject* recommended = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT(
        (recommended = findState<PracticeScreenState>(app.root.get())) != nullptr &&
            !recommended->property("loading").toBool(),
        30000);
    reader.read(u"recommended round"_s);
    QVERIFY(closeTop<PracticeScreenState>(app));

    student->setProperty("tab", 3);
    QVERIFY(invoke(student, "startEditProfile"));
    QTRY_VERIFY_WITH_TIMEOUT(findState<ProfileFormState>(app.root.get()) != nullptr, 20000);
    reader.read(u"profile form"_s);

    std::printf("screens read: %d\n", reader.screens_);
    QVERIFY2(reader.problems_.isEmpty(), qPrintable(reader.problems_.join(u'\n')));
  }
};

QTEST_MAIN(TestAccessibilityEndToEnd)
#include "tst_accessibility_e2e.moc"
