// Renders the practice hub (summary, failure, rounds used up, narrow) and the
// profile dialog (as opened, refused, saving) into PNG files in the folder
// given as the only argument, over a scripted service.

#include "container/platform_components.h"
#include "presentation/container/school_providers.h"
#include "presentation/home/profile_form.h"
#include "presentation/home/student_practice_hub.h"
#include "presentation/shared/kivo_ui.h"
#include "presentation/shared/navigator.h"
#include "support/fakes.h"
#include "support/reply_files.h"
#include "support/run_task.h"
#include "support/screenshots.h"
#include "support/scripted_server.h"
#include "support/ui_test_support.h"

#include <QDir>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickView>
#include <QQuickWindow>
#include <QTest>

using namespace kivo;
using namespace kivo::test;
using namespace Qt::StringLiterals;

namespace {

// Set once in main, before the first picture is saved.
QString folder;

void save(QQuickView& view, const QString& name) { saveScreenshot(view, folder, name, 400); }

CatalogNode node(const QString& id, CatalogKind kind, const QString& label,
                 std::vector<CatalogNode> children = {}) {
  return catalogNode(id, kind, label, std::move(children));
}

// A tree of units, lessons and knowledge points. The lesson l4 has no knowledge points, so that
// case is drawn too. The label of k4 is the same text that main passes as weakTarget.
std::vector<CatalogNode> units() {
  using K = CatalogKind;
  return {
      node(u"u1"_s, K::unit, u"第一单元 准备课"_s,
           {node(u"l1"_s, K::lesson, u"数一数"_s,
                 {node(u"k1"_s, K::knowledge, u"数一数"_s),
                  node(u"k2"_s, K::knowledge, u"一一对应"_s)}),
            node(u"l2"_s, K::lesson, u"比多少"_s,
                 {node(u"k3"_s, K::knowledge, u"同样多"_s),
                  node(u"k4"_s, K::knowledge, u"比多少的方法"_s)})}),
      node(u"u2"_s, K::unit, u"第二单元 位置"_s,
           {node(u"l3"_s, K::lesson, u"上下、前后"_s,
                 {node(u"k5"_s, K::knowledge, u"上下"_s), node(u"k6"_s, K::knowledge, u"前后"_s),
                  node(u"k7"_s, K::knowledge, u"左右的相对性与判断"_s)})}),
      node(u"u3"_s, K::unit, u"第三单元 1～5的认识"_s, {node(u"l4"_s, K::lesson, u"1～5"_s)}),
  };
}

// A signed-in container over its own scripted server. The platform components are replaced before
// sessionProvider is first read, because that read already uses them. The session is first settled
// as signed out and then set through authenticate, so no sign-in request has to be scripted.
struct Service {
  Service() {
    container = std::make_unique<ServiceContainer>();
    auto& components = container->platform();
    components.secretStore = secrets;
    components.directories = directories;
    components.wallClock = clock;
    components.endpoint = ServiceEndpoint{server.baseUrl(), {}};
    runTask(container->future(sessionProvider));
    Json reply = Json::object();
    reply["token"] = "t-1";
    reply["role"] = "student";
    reply["subjectId"] = "s-1";
    runTask(container->controller(sessionProvider)->authenticate(kivo::session(reply)));
  }
  // The container goes first, while the server and the components it uses still exist. The
  // explicit reset keeps this true even if the members are reordered.
  ~Service() { container.reset(); }

  ScriptedServer server;
  std::shared_ptr<MemorySecretStore> secrets = std::make_shared<MemorySecretStore>();
  std::shared_ptr<TempDirectories> directories = std::make_shared<TempDirectories>();
  std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
  std::unique_ptr<ServiceContainer> container;
};

// The engine is set up before any QML is loaded into it. The root object follows the size of the
// view, so a later resize of the window also resizes the page.
std::unique_ptr<QQuickView> pageView(int width, int height) {
  auto view = std::make_unique<QQuickView>();
  setUpKivoUi(*view->engine());
  view->setColor(KivoTheme::background());
  view->setResizeMode(QQuickView::SizeRootObjectToView);
  view->resize(width, height);
  return view;
}

// The hub as the home shows it: in the page column (20 from each side).
void hub(const Json& overview, bool failing, int width, const QString& name) {
  // Declared before the state and the view, so it is destroyed after both of them.
  Service service;
  service.server.setDefault("GET", u"/mastery"_s,
                            failing ? ScriptedReply::failure(500, u"E"_s, u"x"_s)
                                    : ScriptedReply::ok(replyFile(u"mastery.json"_s)));
  StudentPracticeHubState state(*service.container, {});
  state.setInputs(overview, units(), Subject::math);
  // Waits before any QML is created, so that no picture shows the loading state. A failed request
  // has to leave "loading" as well, or the failure picture would end in qFatal after 5 seconds.
  if (!QTest::qWaitFor([&] { return state.status() != u"loading"; }, 5000)) {
    qFatal("the mastery did not load");
  }
  auto view = pageView(width, 400);
  view->setSource(moduleUrl("PageWidth.qml"));
  view->rootObject()->setProperty("maximumWidth", 1280);
  QQuickItem* column = view->rootObject()->childItems().at(0);
  QQmlComponent component(view->engine(), moduleUrl("StudentPracticeHub.qml"));
  // The state is passed at creation because bindings are evaluated then; set afterwards, they
  // would first run without a hubState.
  QObject* created = component.createWithInitialProperties(
      {{u"hubState"_s, QVariant::fromValue(&state)}}, view->rootContext());
  auto* hubItem = qobject_cast<QQuickItem*>(created);
  if (hubItem == nullptr) {
    qFatal("%s", qPrintable(component.errorString()));
  }
  // Two different parents: the QObject parent owns the item and deletes it with the column, the
  // visual parent makes it appear in the scene.
  hubItem->setParent(column);
  hubItem->setParentItem(column);
  // A plain assignment, not a binding. It stays right because the later resize changes only the
  // height of the window.
  hubItem->setWidth(column->width());
  hubItem->setY(20);
  view->show();
  if (!QTest::qWaitForWindowExposed(view.get())) {
    qFatal("the window was not shown");
  }
  // Lets layout settle before the implicit height is read.
  QTest::qWait(100);
  // Fits the window to the content: 20 above, matching the y position, and 20 below. A hub 500
  // high gives a window 540 high.
  view->resize(width, static_cast<int>(hubItem->implicitHeight()) + 40);
  save(*view, name);
}

// Draws three states of one dialog. The order matters: the saving state comes last, because the
// form cannot leave it while the reply is outstanding.
void profileForm() {
  Service service;
  auto view = pageView(800, 640);
  view->setSource(moduleUrl("PageWidth.qml"));
  view->show();
  if (!QTest::qWaitForWindowExposed(view.get())) {
    qFatal("the window was not shown");
  }
  Navigator navigator(view->rootObject());
  // Saving never ends, so that the saving state can be drawn.
  service.server.setDefault("PATCH", u"/student/profile"_s, ScriptedReply::never());
  SchoolSession session{u"t-1"_s, SchoolRole::student, u"s-1"_s,
                        ChildProfile{u"s-1"_s, u"小禾"_s, 2, 1}};
  // Opens the dialog at once, so the navigator has a top entry on the next line. The task itself
  // ends only when the dialog closes.
  auto result = editProfileWithForm(&navigator, *service.container, session);
  auto* state = navigator.top()->view()->findChild<ProfileFormState*>();
  save(*view, u"profile-form"_s);
  // Two spaces count as no nickname, so this submit is refused in the form and no request goes
  // out.
  state->setNickname(u"  "_s);
  state->startSubmit();
  save(*view, u"profile-form-refused"_s);
  state->setNickname(u"小禾同学"_s);
  state->setTerm(2);
  state->startSubmit();
  save(*view, u"profile-form-saving"_s);
  // Closing the dialog is what ends the task, since the PATCH is never answered. Without it the
  // runTask below would not return. The state pointer must not be used from here on.
  navigator.closeAll();
  runTask(std::move(result));
}

}  // namespace

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  folder = screenshotFolder(argc, argv, "kivo_hub_screenshots");
  // Has to be chosen before the first window is created. The software renderer needs no graphics
  // hardware.
  QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
  // One of three rounds is used here; the last hub picture below passes 3 rounds and leaves the
  // limit out.
  const Json target = Json::parse(
      R"({"recommendationRounds": 1, "recommendationLimit": 3, "weakTarget": "比多少的方法"})");
  hub(target, false, 900, u"hub-summary"_s);
  hub(target, true, 900, u"hub-failure"_s);
  hub(Json::parse(R"({"recommendationRounds": 3})"), false, 420, u"hub-narrow-used-up"_s);
  profileForm();
  return 0;
}
