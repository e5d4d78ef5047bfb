// The profile form: its start values, validation and save, and the dialog
// opened through the navigator over a real container and a scripted service.

#include "presentation/home/profile_form.h"

#include "container/platform_components.h"
#include "domain/errors.h"
#include "presentation/container/school_providers.h"
#include "presentation/shared/kivo_ui.h"
#include "presentation/shared/navigator.h"
#include "support/service_fixture.h"
#include "support/ui_test_support.h"

#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QTest>

using namespace kivo;
using namespace kivo::test;
using namespace Qt::StringLiterals;

// Lets a QVariant carry the optional profile, which is how the signal spy stores the argument of
// finished. It must stand outside any namespace and before the first value<> call for this type.
Q_DECLARE_METATYPE(std::optional<kivo::ChildProfile>)

namespace {

// Shown for any failure that carries no message meant for the user.
const QString kGeneric = u"暂时无法完成，请稍后重试。"_s;
const QString kNicknameMissing = u"请填写你的昵称。"_s;

SchoolSession sessionWith(std::optional<ChildProfile> child) {
  return SchoolSession{u"t-1"_s, SchoolRole::student, u"s-1"_s, std::move(child)};
}

// A form over a save action that records its calls and answers as scripted;
// while `held` is set, saves wait until the test opens the gate.
struct Fixture {
  // The save action captures this, so a fixture must stay where it was built. The members save()
  // reads are declared before the state and therefore exist before it and outlive it.
  explicit Fixture(std::optional<ChildProfile> child = std::nullopt)
      : state(sessionWith(std::move(child)), [this](int grade, QString nickname, int term) {
          return save(grade, std::move(nickname), term);
        }) {}

  // Reads the fixture only before it waits: the fixture may be gone when the
  // gate opens.
  QCoro::Task<ChildProfile> save(int grade, QString nickname, int term) {
    // Recorded before any wait, so a held save already counts as a call. Grade 3, "小明" and term 2
    // give "3 小明 2".
    calls << u"%1 %2 %3"_s.arg(grade).arg(nickname).arg(term);
    // A copy shares its gate with the original, so opening either one releases the save.
    ManualGate waiting = gate;
    // The answer is fixed at the start of the save; a test that changes it must do so before
    // submitting.
    const auto reply = answer;
    if (held) {
      co_await waiting;
    }
    co_return reply(grade, nickname, term);
  }

  bool held = false;
  ManualGate gate;
  QStringList calls;
  std::function<ChildProfile(int, QString, int)> answer = [](int grade, QString nickname,
                                                             int term) {
    return ChildProfile{u"s-1"_s, nickname, grade, term};
  };
  ProfileFormState state;
  // Declared after the state because it connects to it on construction.
  QSignalSpy finished{&state, &ProfileFormState::finished};

  // An empty optional means the form was closed without a saved profile. The spy must already hold
  // a signal at this index, so tests check the count first.
  std::optional<ChildProfile> result(int index = 0) const {
    return finished.at(index).at(0).value<std::optional<ChildProfile>>();
  }
};

// An unknown name gives null, after a warning that tells which item was looked for.
QQuickItem* child(QObject* root, const char* name) {
  auto* item = root->findChild<QQuickItem*>(QString::fromLatin1(name));
  if (item == nullptr) {
    qWarning("no item named %s", name);
  }
  return item;
}

// Used as the service's answer and, with the id removed, as the request body expected from the
// form.
Json profileReply(const char* nickname, int grade, int term) {
  Json reply = Json::object();
  reply["id"] = "s-1";
  reply["nickname"] = nickname;
  reply["grade"] = grade;
  reply["term"] = term;
  return reply;
}

// A real container whose service client talks to a scripted service, and a
// window with a navigator for the dialog.
struct DialogFixture : ServiceFixture {
  // The order is fixed: the engine is set up before the page loads, and the navigator needs the
  // root object, which exists only after setSource.
  DialogFixture() {
    setUpKivoUi(*view.engine());
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.resize(800, 600);
    view.setSource(moduleUrl("PageWidth.qml"));
    view.show();
    navigator = std::make_unique<Navigator>(view.rootObject());
  }
  // The navigator works on the root object of the view, so it is removed while the view still
  // exists.
  ~DialogFixture() { navigator.reset(); }

  QQuickView view;
  std::unique_ptr<Navigator> navigator;
};

}  // namespace

// The first tests drive ProfileFormState alone through Fixture, where the save is a scripted
// function that can be held at a gate. The dialog tests then run the same state under its QML,
// with a real container and a request to the scripted service. Warnings are collected for the
// whole run and checked after each test.
class TstProfileForm : public QObject {
  Q_OBJECT

  std::unique_ptr<WarningLog> warnings_;

 private Q_SLOTS:
  void initTestCase() {
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    warnings_ = std::make_unique<WarningLog>();
  }

  // Runs after every data row, so a warning is reported with the row that caused it.
  void cleanup() { KIVO_VERIFY_NO_WARNINGS(); }

  void startValues_data() {
    QTest::addColumn<bool>("hasProfile");
    QTest::addColumn<QString>("nickname");
    QTest::addColumn<int>("grade");
    QTest::addColumn<int>("term");
    QTest::addColumn<QString>("shownNickname");
    QTest::addColumn<int>("shownGrade");
    QTest::addColumn<int>("shownTerm");
    QTest::addColumn<QString>("counter");
    // Without a profile the three stored values are ignored, and the form starts on the first
    // entries.
    QTest::newRow("no profile") << false << "" << 0 << 0 << "" << 1 << 1 << "0/24";
    QTest::newRow("profile") << true << "小明" << 2 << 2 << "小明" << 2 << 2 << "2/24";
    // Out of the drop-downs' range: the nearest entry, which is also what a
    // save sends.
    QTest::newRow("grade 5, term 3") << true << "小明" << 5 << 3 << "小明" << 3 << 2 << "2/24";
    QTest::newRow("grade 0, term 0") << true << "小明" << 0 << 0 << "小明" << 1 << 1 << "2/24";
    // The stored name has 26 characters and the form keeps the first 24.
    QTest::newRow("stored nickname too long")
        << true << u"一二三四五六七八九十一二三四五六七八九十一二三四五六"_s << 1 << 1
        << u"一二三四五六七八九十一二三四五六七八九十一二三四"_s << 1 << 1 << "24/24";
  }

  void startValues() {
    QFETCH(bool, hasProfile);
    QFETCH(QString, nickname);
    QFETCH(int, grade);
    QFETCH(int, term);
    Fixture f(hasProfile ? std::optional(ChildProfile{u"s-1"_s, nickname, grade, term})
                         : std::nullopt);
    QTEST(f.state.nickname(), "shownNickname");
    QTEST(f.state.grade(), "shownGrade");
    QTEST(f.state.term(), "shownTerm");
    QTEST(f.state.counterText(), "counter");
    QVERIFY(!f.state.saving());
    QCOMPARE(f.state.error(), QString());

    f.state.setNickname(u"小红"_s);  // valid whatever the start
    runTask(f.state.submit());
    // A save sends what the form shows and not what was stored: the row with grade 5 and term 3
    // sends "3 小红 2".
    QCOMPARE(f.calls, QStringList{u"%1 小红 %2"_s.arg(f.state.grade()).arg(f.state.term())});
  }

  void nicknameValidation_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("sent");  // empty: nothing is sent
    QTest::newRow("plain") << "小明"
                           << "小明";
    // Only the outer spaces are removed; the one inside the name stays.
    QTest::newRow("spaces around") << "  小 明 "
                                   << "小 明";
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("only spaces") << "   "
                                 << "";
    // The full-width space counts as blank too, so a name made only of it is refused.
    QTest::newRow("ideographic space") << u"\u3000"_s << "";
  }

  void nicknameValidation() {
    QFETCH(QString, typed);
    QFETCH(QString, sent);
    Fixture f;
    runTask(f.state.submit());  // an earlier refusal, cleared by a save that runs
    QCOMPARE(f.state.error(), kNicknameMissing);
    f.state.setNickname(typed);
    f.state.setGrade(3);
    f.state.setTerm(2);
    runTask(f.state.submit());
    if (sent.isEmpty()) {
      // Covers the earlier refusal as well: neither submit reached the save action.
      QVERIFY(f.calls.isEmpty());
      QCOMPARE(f.state.error(), kNicknameMissing);
      QVERIFY(!f.state.saving());
      QCOMPARE(f.finished.count(), 0);
    } else {
      QCOMPARE(f.calls, QStringList{u"3 "_s + sent + u" 2"_s});
      QCOMPARE(f.finished.count(), 1);
      QCOMPARE(f.result()->nickname, sent);
      QCOMPARE(f.state.error(), QString());
      QVERIFY(f.state.saving());  // until the dialog is gone
    }
  }

  void nicknameLimit() {
    Fixture f;
    QSignalSpy changes(&f.state, &ProfileFormState::nicknameChanged);
    // Text over the limit is shortened to 24 characters, not refused.
    f.state.setNickname(QString(30, u'字'));
    QCOMPARE(f.state.nickname(), QString(24, u'字'));
    QCOMPARE(f.state.nicknameLength(), 24);
    QCOMPARE(f.state.counterText(), u"24/24"_s);
    // One signal for the shortened text; the full 30 characters are never announced.
    QCOMPARE(changes.count(), 1);
    f.state.setNickname(QString(30, u'字'));  // the same kept text: no change
    QCOMPARE(changes.count(), 1);
    // A character outside the basic plane is not cut in half at the limit.
    f.state.setNickname(QString(23, u'字') + u"😀"_s);
    // The emoji takes two UTF-16 units, so the text has 23 + 2 = 25. A plain cut at 24 would leave
    // half of the pair, so the whole emoji is dropped and 23 remain.
    QCOMPARE(f.state.nickname(), QString(23, u'字'));
  }

  void dropDownsTakeOnlyTheirEntries() {
    Fixture f;
    for (int grade : {0, 4, -1}) {
      f.state.setGrade(grade);
    }
    // An entry outside the list is ignored here, not moved to the nearest one as the start values
    // are. The term stays 1, where the nearest entry would be 2.
    f.state.setTerm(3);
    QCOMPARE(f.state.grade(), 1);
    QCOMPARE(f.state.term(), 1);
    f.state.setGrade(2);
    f.state.setTerm(2);
    QCOMPARE(f.state.grade(), 2);
    QCOMPARE(f.state.term(), 2);
  }

  void failedSave_data() {
    QTest::addColumn<bool>("schoolFailure");
    QTest::addColumn<QString>("shown");
    // A message from the service is shown word for word; the text of any other exception is
    // replaced by the general one.
    QTest::newRow("service refuses") << true << "昵称太长了";
    QTest::newRow("other failure") << false << kGeneric;
  }

  void failedSave() {
    QFETCH(bool, schoolFailure);
    QFETCH(QString, shown);
    Fixture f;
    f.answer = [schoolFailure](int, QString, int) -> ChildProfile {
      if (schoolFailure) {
        throw SchoolException(u"昵称太长了"_s, 400, u"INVALID"_s);
      }
      throw std::runtime_error("storage failed");
    };
    f.state.setNickname(u"小明"_s);
    // The task ends normally although the save threw: the failure is reported through error()
    // only.
    runTask(f.state.submit());
    QCOMPARE(f.state.error(), shown);
    QVERIFY(!f.state.saving());
    QCOMPARE(f.state.nickname(), u"小明"_s);  // the form stays filled
    QCOMPARE(f.finished.count(), 0);

    // … and can be sent again.
    f.answer = [](int grade, QString nickname, int term) {
      return ChildProfile{u"s-1"_s, nickname, grade, term};
    };
    runTask(f.state.submit());
    // The failed call and the repeated one.
    QCOMPARE(f.calls.size(), 2);
    QCOMPARE(f.state.error(), QString());
    QCOMPARE(f.finished.count(), 1);
  }

  void programmingErrorIsPassedOn() {
    Fixture f;
    f.answer = [](int, QString, int) -> ChildProfile { throw FormatError("reply without id"); };
    f.state.setNickname(u"小明"_s);
    // Unlike the failures above, a FormatError leaves the task as an exception, and the form still
    // shows the general message.
    QVERIFY_THROWS_EXCEPTION(FormatError, runTask(f.state.submit()));
    // The form does not stay stuck saving.
    QVERIFY(!f.state.saving());
    QCOMPARE(f.state.error(), kGeneric);
    QCOMPARE(f.finished.count(), 0);
  }

  void doublePressSendsOnce() {
    Fixture f;
    f.held = true;
    f.state.setNickname(u"小明"_s);
    // Runs up to the closed gate before it returns, so saving() is already true on the next line.
    f.state.startSubmit();
    QVERIFY(f.state.saving());
    f.state.startSubmit();
    f.state.cancel();  // "取消" is off while saving
    QCOMPARE(f.calls.size(), 1);
    f.gate.open();
    // One signal with a profile in it. Had the cancel been taken, there would be a signal with an
    // empty result.
    QTRY_COMPARE(f.finished.count(), 1);
    QVERIFY(f.result().has_value());
    QCOMPARE(f.calls.size(), 1);
  }

  void cancelClosesWithoutResult() {
    Fixture f;
    f.state.cancel();
    QCOMPARE(f.finished.count(), 1);
    QVERIFY(!f.result().has_value());
    QVERIFY(f.calls.isEmpty());
  }

  void closedWhileSavingChangesNothing_data() {
    QTest::addColumn<bool>("succeeds");
    QTest::newRow("late success") << true;
    QTest::newRow("late failure") << false;
  }

  void closedWhileSavingChangesNothing() {
    QFETCH(bool, succeeds);
    Fixture f;
    f.held = true;
    if (!succeeds) {
      // Set before the submit, because the save copies its answer when it starts.
      f.answer = [](int, QString, int) -> ChildProfile { throw SchoolException(u"网络不可用"_s); };
    }
    f.state.setNickname(u"小明"_s);
    auto pending = f.state.submit();
    // Marks the form closed while the save still waits at the gate, so the reply arrives too late
    // in both rows.
    f.state.markClosed();
    f.gate.open();
    // Also returns normally for the late failure: the exception is dropped and not passed on.
    runTask(std::move(pending));
    QCOMPARE(f.finished.count(), 0);
    QCOMPARE(f.state.error(), QString());
    // Nothing is written to the state after closing, so even the saving flag keeps its last value.
    QVERIFY(f.state.saving());
  }

  void destroyedWhileSaving() {
    // Held by pointer so that the state can be destroyed in the middle of a save.
    auto f = std::make_unique<Fixture>();
    f->held = true;
    f->state.setNickname(u"小明"_s);
    auto pending = f->state.submit();
    // Copied before the reset, since the gate inside the fixture goes away with it.
    ManualGate gate = f->gate;
    f.reset();
    gate.open();
    runTask(std::move(pending));  // ends without touching the destroyed state
  }

  // The dialog over a real container: typing, the drop-downs, saving.
  void dialogSavesTheProfile() {
    DialogFixture d;
    // Key presses reach the text field only in an active window.
    QVERIFY(QTest::qWaitForWindowActive(&d.view));
    d.server.setDefault("PATCH", u"/student/profile"_s,
                        ScriptedReply::ok(profileReply("小红", 2, 2)));
    // The dialog is already on the navigator when this returns; the task stays open until the
    // dialog closes.
    auto result = editProfileWithForm(d.navigator.get(), *d.container,
                                      sessionWith(ChildProfile{u"s-1"_s, u"小明"_s, 1, 1}));
    QObject* dialog = d.navigator->top()->view();
    QTRY_VERIFY(dialog->property("opened").toBool());
    QCOMPARE(dialog->property("title").toString(), u"编辑学习档案"_s);
    QQuickItem* field = child(dialog, "nicknameField");
    QCOMPARE(field->property("text").toString(), u"小明"_s);
    QCOMPARE(child(dialog, "nicknameCounter")->property("text").toString(), u"2/24"_s);
    QCOMPARE(child(dialog, "gradeDropDownBox")->property("currentText").toString(), u"一年级"_s);
    QCOMPARE(child(dialog, "termDropDownBox")->property("currentText").toString(), u"上册"_s);
    QVERIFY(!child(dialog, "errorText")->isVisible());

    // The field keeps to 24 characters and the counter follows.
    QQuickItem* input = field->property("input").value<QQuickItem*>();
    input->forceActiveFocus();
    // Puts the cursor behind the two characters of "小明". Of the 30 typed letters 22 still fit, 2 +
    // 22 = 24.
    QTest::keyClick(&d.view, Qt::Key_End);
    for (int i = 0; i < 30; ++i) {
      QTest::keyClick(&d.view, 'a');
    }
    QCOMPARE(input->property("text").toString().size(), 24);
    auto* state = dialog->findChild<ProfileFormState*>();
    QCOMPARE(state->nickname().size(), 24);
    QCOMPARE(child(dialog, "nicknameCounter")->property("text").toString(), u"24/24"_s);

    // Clearing it and saving shows the message; nothing is sent.
    state->setNickname(QString());
    // Emits the signal of the button directly, so the test does not depend on where the button is
    // laid out.
    QMetaObject::invokeMethod(child(dialog, "saveButton"), "clicked");
    QTRY_VERIFY(child(dialog, "errorText")->isVisible());
    QCOMPARE(child(dialog, "errorText")->property("text").toString(), kNicknameMissing);

    // Choosing drop-down entries sets grade and term.
    QMetaObject::invokeMethod(child(dialog, "gradeDropDownBox"), "activated", Q_ARG(int, 1));
    QMetaObject::invokeMethod(child(dialog, "termDropDownBox"), "activated", Q_ARG(int, 1));
    QCOMPARE(state->grade(), 2);
    QCOMPARE(state->term(), 2);

    // The spaces around the name must be gone from the request body checked further down.
    state->setNickname(u" 小红 "_s);
    QQuickItem* saveButton = child(dialog, "saveButton");
    QMetaObject::invokeMethod(saveButton, "clicked");
    // The checks from here to runTask do not return to the event loop, so the reply cannot arrive
    // in between and end the saving state.
    QCOMPARE(saveButton->property("text").toString(), u"正在保存…"_s);
    QVERIFY(!saveButton->isEnabled());
    QVERIFY(!child(dialog, "cancelButton")->isEnabled());
    QVERIFY(!field->isEnabled());
    QVERIFY(!child(dialog, "gradeDropDown")->isEnabled());
    QVERIFY(!child(dialog, "termDropDown")->isEnabled());

    // Runs the event loop until the reply has come in and the dialog has closed with the saved
    // profile.
    const std::optional<ChildProfile> saved = runTask(std::move(result));
    QVERIFY(saved.has_value());
    QCOMPARE(saved->nickname, u"小红"_s);
    QCOMPARE(saved->grade, 2);
    const auto requests = d.server.requests("PATCH", u"/student/profile"_s);
    QCOMPARE(requests.size(), 1);
    Json body = profileReply("小红", 2, 2);
    // The form sends nickname, grade and term, but no id; the bearer token checked below goes
    // along in the header.
    body.erase("id");
    // Compared as parsed JSON, so the order of the keys does not matter.
    QVERIFY(Json::parse(requests.at(0).body.toStdString()) == body);
    QCOMPARE(requests.at(0).header("Authorization"), QByteArray("Bearer t-1"));
    QCOMPARE(d.navigator->depth(), 0);
  }

  void dialogClosedWhileSavingGivesNoResult_data() {
    QTest::addColumn<int>("how");  // 0 escape, 1 tap outside, 2 the navigator
    QTest::newRow("escape") << 0;
    QTest::newRow("tap outside") << 1;
    QTest::newRow("navigator") << 2;
  }

  void dialogClosedWhileSavingGivesNoResult() {
    QFETCH(int, how);
    DialogFixture d;
    QVERIFY(QTest::qWaitForWindowActive(&d.view));
    // The service would accept the save, so an empty result can only come from the closing.
    d.server.setDefault("PATCH", u"/student/profile"_s,
                        ScriptedReply::ok(profileReply("小红", 1, 1)));
    auto result = editProfileWithForm(d.navigator.get(), *d.container, sessionWith(std::nullopt));
    QObject* dialog = d.navigator->top()->view();
    QTRY_VERIFY(dialog->property("opened").toBool());
    auto* state = dialog->findChild<ProfileFormState*>();
    state->setNickname(u"小红"_s);
    // The state may be deleted together with the dialog; the guarded pointer then turns null, and
    // the error check at the end is skipped.
    QPointer<ProfileFormState> watched(state);
    QSignalSpy finished(state, &ProfileFormState::finished);
    QMetaObject::invokeMethod(child(dialog, "saveButton"), "clicked");
    QVERIFY(state->saving());
    // Closed before the reply can arrive (it needs the event loop).
    if (how == 0) {
      QTest::keyClick(&d.view, Qt::Key_Escape);
    } else if (how == 1) {
      // A point near the corner of the 800 × 600 window, outside the dialog.
      QTest::mouseClick(&d.view, Qt::LeftButton, {}, QPoint(10, 10));
    } else {
      d.navigator->closeAll();
    }
    // The task ends with the closing and does not wait for the reply.
    QVERIFY(!runTask(std::move(result)).has_value());
    // The request still went out and was answered; the form took nothing of it.
    QTRY_COMPARE(d.server.requests("PATCH", u"/student/profile"_s).size(), 1);
    // Gives the reply time to arrive and be handled. Without this wait the count of 0 would prove
    // nothing.
    spinEventLoop(300);
    QCOMPARE(finished.count(), 0);
    if (watched) {
      QCOMPARE(watched->error(), QString());
    }
    QCOMPARE(d.navigator->depth(), 0);
  }
};

// Creates a GUI application, which the windows of the dialog tests need.
QTEST_MAIN(TstProfileForm)
#include "tst_profile_form.moc"
