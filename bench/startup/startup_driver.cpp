// Whole-process start of kivo_school beside a bare Qt Quick window: from
// exec to the window mapped, from exec to the first frame on screen, and the
// resident memory some seconds after start. Not a CTest test. Run it under
// an X server with a session bus and an unlocked keyring (the application
// reads its stored session from the secret store before it shows a screen),
// in a network namespace of its own so that the local school service can
// take the build's fixed service port:
//
//   tests/package/run-isolated xvfb-run -a -s "-screen 0 1920x1080x24"
//       scripts/with-keyring build/bench/kivo_bench_startup [rounds] [app.so]
//
// Five programs run alternately, one after the other in every round, so
// that all see the same machine state; a first round warms the disk cache
// and is not counted:
//   bare Qt Quick window   one Material page with one Chinese text: the
//                          floor of a signed-out start
//   kivo_school (page)     the program with the benchmark's library showing
//                          the same page: what the program itself costs
//   signed out (app)       the program with the real application library
//                          (or the app.so given) and nothing in the keyring,
//                          timed to the first frame of the sign-in screen
//   bare window + request  the bare window shown once one HTTPS request to
//                          the local school service has been answered: the
//                          floor of a signed-in start
//   signed in (app)        the real application with a student's session in
//                          the keyring, timed to the first frame of the
//                          student home (after its session check with the
//                          service)
// The signed-in pair needs the local school service on the build's service
// port (127.0.0.1); when the build names another service they are left out.
//
// KIVO_BENCH_COMPARE_BUILD=<another build folder of this project> adds that
// build's program and application, signed out and signed in, in the same
// rounds.
//
// "mapped" is the X MapNotify of the program's top-level window (matched by
// _NET_WM_PID), seen by this driver on the root window; "first frame" is the
// time a program prints right after the swap of its first frame on screen.
// Memory is VmRSS from /proc read once the given seconds have passed since
// exec. The driver then closes the window as a window manager would
// (WM_DELETE_WINDOW) and waits for the program to end.

#include "support/devservice_process.h"

#include <qt6keychain/keychain.h>

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

namespace {

struct Sample {
  double mappedMs;
  double firstFrameMs;
  double rssMiB;
  std::string screen;  // what the real application showed in that frame
};

// What the keyring holds when a program starts.
enum class Keyring { untouched, empty, session };

struct Program {
  const char* name;
  std::string path;
  std::vector<std::string> extraEnvironment;
  std::vector<Sample> samples;
  Keyring keyring = Keyring::untouched;
  size_t floor = 0;                      // the program this one is measured against
  const char* expectedScreen = nullptr;  // what its first frame must show
};

// The keyring entries kivo_school keeps its session under.
const QString kKeychainService = QStringLiteral("kivo_school");
const QString kTokenKey = QStringLiteral("kivo.school.token");
const QString kProfileKey = QStringLiteral("kivo.school.profile");

// Runs one keyring job to its end; false on a failure (a missing entry is
// no failure for a delete).
bool runKeychainJob(QKeychain::Job& job) {
  job.setAutoDelete(false);
  job.setInsecureFallback(false);
  QEventLoop loop;
  QObject::connect(&job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
  QTimer::singleShot(20000, &loop, &QEventLoop::quit);
  job.start();
  loop.exec();
  const bool ok = job.error() == QKeychain::NoError ||
                  (job.error() == QKeychain::EntryNotFound &&
                   qobject_cast<QKeychain::DeletePasswordJob*>(&job) != nullptr);
  if (!ok) std::fprintf(stderr, "keyring: %s\n", qPrintable(job.errorString()));
  return ok;
}

bool writeSecret(const QString& key, const QString& value) {
  QKeychain::WritePasswordJob job(kKeychainService);
  job.setKey(key);
  job.setTextData(value);
  return runKeychainJob(job);
}

bool deleteSecret(const QString& key) {
  QKeychain::DeletePasswordJob job(kKeychainService);
  job.setKey(key);
  return runKeychainJob(job);
}

// The session as the application stores it: the profile entry (role,
// subjectId and the child profile, without the token) and the token.
struct StoredSession {
  QString token;
  QString profile;
};

std::optional<StoredSession> storedSession(const kivo::test::DevJson& session) {
  if (!session.is_object() || !session.contains("token") || !session.contains("subjectId"))
    return std::nullopt;
  kivo::test::DevJson profile = kivo::test::DevJson::object();
  profile["role"] = session.value("role", "student");
  profile["subjectId"] = session["subjectId"];
  if (session.contains("child") && session["child"].is_object()) {
    const auto& child = session["child"];
    profile["child"] = {{"id", child.value("id", "")},
                        {"nickname", child.value("nickname", "")},
                        {"grade", child.value("grade", 1)},
                        {"term", child.value("term", 1)}};
  }
  return StoredSession{QString::fromStdString(session["token"].get<std::string>()),
                       QString::fromStdString(profile.dump())};
}

bool prepareKeyring(Keyring keyring, const std::optional<StoredSession>& session) {
  switch (keyring) {
    case Keyring::untouched:
      return true;
    case Keyring::empty:
      return deleteSecret(kTokenKey) && deleteSecret(kProfileKey);
    case Keyring::session:
      // Written as the application writes them: the profile first.
      return session && writeSecret(kProfileKey, session->profile) &&
             writeSecret(kTokenKey, session->token);
  }
  return false;
}

long long monotonicNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

xcb_atom_t atom(xcb_connection_t* x, const char* name) {
  auto* reply =
      xcb_intern_atom_reply(x, xcb_intern_atom(x, 0, uint16_t(std::strlen(name)), name), nullptr);
  const xcb_atom_t value = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
  std::free(reply);
  return value;
}

// The X server's view: map notifications of top-level windows, the owner of
// a window, and a polite request to close one.
class Display {
 public:
  Display() : x_(xcb_connect(nullptr, nullptr)) {
    if (xcb_connection_has_error(x_)) return;
    root_ = xcb_setup_roots_iterator(xcb_get_setup(x_)).data->root;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(x_, root_, XCB_CW_EVENT_MASK, &mask);
    pidAtom_ = atom(x_, "_NET_WM_PID");
    protocolsAtom_ = atom(x_, "WM_PROTOCOLS");
    deleteAtom_ = atom(x_, "WM_DELETE_WINDOW");
    xcb_flush(x_);
  }
  ~Display() { xcb_disconnect(x_); }

  bool ok() const { return !xcb_connection_has_error(x_); }
  int fd() const { return xcb_get_file_descriptor(x_); }

  // Top-level windows mapped since the last call, with their owners' pids
  // (0 when a window does not say).
  std::vector<std::pair<xcb_window_t, pid_t>> mappedWindows() {
    std::vector<std::pair<xcb_window_t, pid_t>> windows;
    while (xcb_generic_event_t* event = xcb_poll_for_event(x_)) {
      if ((event->response_type & 0x7f) == XCB_MAP_NOTIFY) {
        const auto* map = reinterpret_cast<xcb_map_notify_event_t*>(event);
        windows.emplace_back(map->window, 0);
      }
      std::free(event);
    }
    for (auto& [window, pid] : windows) pid = ownerOf(window);
    return windows;
  }

  void askToClose(xcb_window_t window) {
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = protocolsAtom_;
    message.data.data32[0] = deleteAtom_;
    message.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(x_, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&message));
    xcb_flush(x_);
  }

 private:
  pid_t ownerOf(xcb_window_t window) {
    auto* reply = xcb_get_property_reply(
        x_, xcb_get_property(x_, 0, window, pidAtom_, XCB_ATOM_CARDINAL, 0, 1), nullptr);
    pid_t pid = 0;
    if (reply && xcb_get_property_value_length(reply) == 4)
      pid = pid_t(*static_cast<uint32_t*>(xcb_get_property_value(reply)));
    std::free(reply);
    return pid;
  }

  xcb_connection_t* x_;
  xcb_window_t root_ = 0;
  xcb_atom_t pidAtom_ = XCB_ATOM_NONE;
  xcb_atom_t protocolsAtom_ = XCB_ATOM_NONE;
  xcb_atom_t deleteAtom_ = XCB_ATOM_NONE;
};

std::optional<double> residentMiB(pid_t pid) {
  QFile status(QStringLiteral("/proc/%1/status").arg(pid));
  if (!status.open(QIODevice::ReadOnly)) return std::nullopt;
  for (const QByteArray& line : status.readAll().split('\n')) {
    if (line.startsWith("VmRSS:"))
      return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
  }
  return std::nullopt;
}

// Ends the program if it did not end within the limit; true when it exited
// by itself with status 0.
bool awaitExit(pid_t pid, long long limitNs) {
  const long long until = monotonicNs() + limitNs;
  int status = 0;
  while (monotonicNs() < until) {
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (done < 0) return false;
    usleep(20000);
  }
  kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
  return false;
}

std::optional<Sample> runOnce(Display& display, const Program& program, double memoryAfterS) {
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return std::nullopt;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
  std::vector<char*> environment;
  for (char** entry = environ; *entry; ++entry) environment.push_back(*entry);
  for (const std::string& entry : program.extraEnvironment)
    environment.push_back(const_cast<char*>(entry.c_str()));
  environment.push_back(nullptr);
  char* argv[] = {const_cast<char*>(program.path.c_str()), nullptr};
  display.mappedWindows();  // forget earlier programs' windows
  const long long started = monotonicNs();
  pid_t pid = 0;
  const int spawned =
      posix_spawn(&pid, program.path.c_str(), &actions, nullptr, argv, environment.data());
  posix_spawn_file_actions_destroy(&actions);
  close(pipeFds[1]);
  if (spawned != 0) {
    close(pipeFds[0]);
    std::fprintf(stderr, "cannot start %s\n", program.path.c_str());
    return std::nullopt;
  }

  const long long memoryAt = started + static_cast<long long>(memoryAfterS * 1e9);
  const long long giveUpAt = memoryAt + 30'000'000'000LL;
  std::string output;
  long long mapped = 0;
  xcb_window_t window = 0;
  std::optional<double> memory;
  bool outputOpen = true;
  // Until the window is mapped, its first frame reported and the memory
  // read, whichever comes last.
  const auto framed = [&output] { return output.find("first_frame_ns=") != std::string::npos; };
  while (monotonicNs() < giveUpAt && !(mapped && memory && framed())) {
    pollfd fds[2] = {{display.fd(), POLLIN, 0}, {pipeFds[0], POLLIN, 0}};
    const long long now = monotonicNs();
    const long long wakeAt = memory ? giveUpAt : memoryAt;
    const int waitMs = int(std::clamp((wakeAt - now) / 1'000'000LL, 0LL, 100LL));
    poll(fds, outputOpen ? 2 : 1, waitMs);
    const long long seen = monotonicNs();
    for (const auto& [mappedWindow, owner] : display.mappedWindows()) {
      if (owner == pid && !mapped) {
        mapped = seen;
        window = mappedWindow;
      }
    }
    if (outputOpen && (fds[1].revents & (POLLIN | POLLHUP))) {
      char buffer[512];
      const ssize_t n = read(pipeFds[0], buffer, sizeof buffer);
      if (n > 0)
        output.append(buffer, size_t(n));
      else
        outputOpen = false;
    }
    if (!memory && seen >= memoryAt) {
      memory = residentMiB(pid);
      if (!memory) break;  // the program is gone
    }
  }
  if (window) display.askToClose(window);
  const bool exited = awaitExit(pid, 10'000'000'000LL);
  // Whatever the program printed while it closed.
  for (char buffer[512]; outputOpen;) {
    const ssize_t n = read(pipeFds[0], buffer, sizeof buffer);
    if (n <= 0) break;
    output.append(buffer, size_t(n));
  }
  close(pipeFds[0]);

  const auto at = output.find("first_frame_ns=");
  if (!mapped || !memory || at == std::string::npos || !exited) {
    std::fprintf(stderr, "%s: %s%s%s%s\n", program.name, mapped ? "" : "no window mapped; ",
                 at == std::string::npos ? "no first frame reported; " : "",
                 memory ? "" : "ended early; ", exited ? "" : "did not end cleanly when closed");
    return std::nullopt;
  }
  const long long frame = std::stoll(output.substr(at + std::strlen("first_frame_ns=")));
  std::string screen;
  if (const auto named = output.find("screen="); named != std::string::npos) {
    const size_t from = named + std::strlen("screen=");
    screen = output.substr(from, output.find('\n', from) - from);
  }
  return Sample{double(mapped - started) / 1e6, double(frame - started) / 1e6, *memory,
                std::move(screen)};
}

struct Spread {
  double median, min, max;
};

Spread spread(const std::vector<Sample>& samples, double Sample::*field) {
  std::vector<double> values;
  for (const Sample& s : samples) values.push_back(s.*field);
  std::sort(values.begin(), values.end());
  if (values.empty()) return {0, 0, 0};
  const size_t n = values.size();
  const double median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
  return {median, values.front(), values.back()};
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
  const QString appLibrary =
      QFileInfo(argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral(KIVO_APP_LIBRARY))
          .absoluteFilePath();
  const double memoryAfterS = 5.0;

  Display display;
  if (!display.ok()) {
    std::fprintf(stderr, "no X server: run under xvfb-run\n");
    return 1;
  }

  // kivo_school finds data/app.so beside itself: one such folder for each
  // application library. The programs share a throwaway home, so nothing
  // of the user's (or of a kivo_school already running) is touched.
  QTemporaryDir folder;
  const auto layOut = [&folder](const QString& name, const QString& library,
                                const QString& program) -> std::string {
    const QString dir = folder.filePath(name);
    if (!QDir().mkpath(dir + u"/data") || !QFile::copy(program, dir + u"/kivo_school") ||
        !QFile::link(library, dir + u"/data/app.so"))
      return {};
    return QString(dir + u"/kivo_school").toStdString();
  };
  const QString schoolProgram = QStringLiteral(KIVO_SCHOOL_PROGRAM);
  const std::string pageProgram =
      layOut(QStringLiteral("page"), QStringLiteral(KIVO_BENCH_APP), schoolProgram);
  const std::string appProgram =
      layOut(QStringLiteral("app"), QStringLiteral(KIVO_APP_PROBE), schoolProgram);
  const QString home = folder.filePath(QStringLiteral("home"));
  const QString runtime = folder.filePath(QStringLiteral("runtime"));
  if (!folder.isValid() || pageProgram.empty() || appProgram.empty() ||
      !QDir().mkpath(home + u"/.cache") || !QDir().mkpath(home + u"/.local/share") ||
      !QDir().mkpath(home + u"/.config") || !QDir().mkpath(runtime) ||
      !QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)) {
    std::fprintf(stderr, "cannot lay out the program folders\n");
    return 1;
  }
  const std::string homePath = home.toStdString();
  const std::vector<std::string> environment = {
      "XDG_CACHE_HOME=" + homePath + "/.cache",
      "XDG_DATA_HOME=" + homePath + "/.local/share",
      "XDG_CONFIG_HOME=" + homePath + "/.config",
      "XDG_RUNTIME_DIR=" + runtime.toStdString(),
  };
  std::vector<std::string> appEnvironment = environment;
  appEnvironment.push_back("KIVO_BENCH_PROBED_APP=" + appLibrary.toStdString());

  // The signed-in pair: the local school service on the build's service
  // port with one student signed in, whose session goes into the keyring
  // before each signed-in start (and out again before each signed-out one).
  const QUrl serviceUrl(QStringLiteral(KIVO_SERVICE_URL));
  std::unique_ptr<kivo::test::DevService> service;
  std::optional<StoredSession> session;
  if (serviceUrl.host() == u"127.0.0.1" && serviceUrl.port() > 0) {
    service = std::make_unique<kivo::test::DevService>(
        QStringList{QStringLiteral("--port"), QString::number(serviceUrl.port())});
    if (!service->start()) {
      std::fprintf(stderr,
                   "the local school service did not start on port %d (in use? run the "
                   "benchmark under tests/package/run-isolated): %s\n",
                   serviceUrl.port(), qPrintable(service->output()));
      return 1;
    }
    session = storedSession(service->signIn(QStringLiteral("13800000021")));
    if (!session) {
      std::fprintf(stderr, "the local school service gave no session\n");
      return 1;
    }
  } else {
    std::fprintf(stderr,
                 "this build's service is not the local school service: no signed-in "
                 "start is timed\n");
  }

  std::vector<Program> programs = {
      {"bare Qt Quick window", KIVO_BARE_WINDOW, environment, {}},
      {"kivo_school (page)", pageProgram, environment, {}, Keyring::untouched, 0},
      {"signed out (app)", appProgram, appEnvironment, {}, Keyring::empty, 0, "welcome"},
  };
  const auto signedIn = [&](const char* name, const std::string& program,
                            const std::vector<std::string>& programEnvironment) {
    programs.push_back({name, program, programEnvironment, {}, Keyring::session, 3, "student"});
  };
  if (service) {
    std::vector<std::string> requestEnvironment = environment;
    requestEnvironment.push_back("KIVO_BENCH_REQUEST_URL=" + serviceUrl.toString().toStdString() +
                                 "/auth/session");
    requestEnvironment.push_back("KIVO_BENCH_REQUEST_TOKEN=" + session->token.toStdString());
    requestEnvironment.push_back("KIVO_BENCH_REQUEST_CA=" +
                                 kivo::test::DevService::caFile().toStdString());
    programs.push_back({"bare window + request",
                        KIVO_BARE_WINDOW_REQUEST,
                        requestEnvironment,
                        {},
                        Keyring::untouched,
                        3});
    signedIn("signed in (app)", appProgram, appEnvironment);
  }
  // Another build of this project (its build folder), timed in the same
  // rounds: a change compared with what it replaces on the same machine.
  if (const char* other = getenv("KIVO_BENCH_COMPARE_BUILD")) {
    const QString build = QFileInfo(QString::fromLocal8Bit(other)).absoluteFilePath();
    const std::string otherProgram =
        layOut(QStringLiteral("other"), build + u"/bench/kivo_bench_startup_probe.so",
               build + u"/shell/kivo_school");
    if (otherProgram.empty()) {
      std::fprintf(stderr, "cannot lay out the build to compare: %s\n", other);
      return 1;
    }
    std::vector<std::string> otherEnvironment = environment;
    otherEnvironment.push_back("KIVO_BENCH_PROBED_APP=" +
                               QString(build + u"/app/app.so").toStdString());
    programs.push_back(
        {"other build, out", otherProgram, otherEnvironment, {}, Keyring::empty, 0, "welcome"});
    if (service) signedIn("other build, in", otherProgram, otherEnvironment);
  }
  for (int round = 0; round <= rounds; ++round) {
    for (Program& program : programs) {
      if (!prepareKeyring(program.keyring, session)) return 1;
      const auto sample = runOnce(display, program, memoryAfterS);
      if (!sample) return 1;
      if (program.expectedScreen && sample->screen != program.expectedScreen) {
        std::fprintf(stderr, "%s showed %s, not %s\n", program.name, sample->screen.c_str(),
                     program.expectedScreen);
        return 1;
      }
      if (round == 0) continue;  // warms the disk cache
      program.samples.push_back(*sample);
      // Each sample as it comes, so a drifting machine shows in the log.
      std::fprintf(stderr, "round %d  %-22s mapped %7.1f  first frame %7.1f ms\n", round,
                   program.name, sample->mappedMs, sample->firstFrameMs);
    }
  }
  prepareKeyring(Keyring::empty, session);

  std::printf("application library: %s\n", qPrintable(appLibrary));
  std::printf("%d rounds, medians (min-max); memory is VmRSS %.0f s after exec\n", rounds,
              memoryAfterS);
  std::printf("%-22s %26s %26s %24s\n", "", "exec -> mapped (ms)", "exec -> first frame (ms)",
              "resident (MiB)");
  for (const Program& program : programs) {
    const Spread mapped = spread(program.samples, &Sample::mappedMs);
    const Spread frame = spread(program.samples, &Sample::firstFrameMs);
    const Spread memory = spread(program.samples, &Sample::rssMiB);
    std::string screens;
    for (const Sample& sample : program.samples) {
      if (!sample.screen.empty() && screens.find(sample.screen) == std::string::npos)
        screens += (screens.empty() ? "  shows " : ",") + sample.screen;
    }
    std::printf("%-22s %8.1f (%7.1f-%7.1f) %8.1f (%7.1f-%7.1f) %6.1f (%6.1f-%6.1f)%s\n",
                program.name, mapped.median, mapped.min, mapped.max, frame.median, frame.min,
                frame.max, memory.median, memory.min, memory.max, screens.c_str());
  }
  // Also each round's ratio to its floor run in the same round, whose
  // median follows a machine that drifts between rounds less than the
  // ratio of the medians does.
  const auto roundRatio = [&programs](size_t i, double Sample::*field) {
    const Program& floor = programs[programs[i].floor];
    std::vector<Sample> ratios;
    for (size_t round = 0; round < programs[i].samples.size(); ++round) {
      Sample ratio{};
      ratio.*field = programs[i].samples[round].*field / floor.samples[round].*field;
      ratios.push_back(ratio);
    }
    return spread(ratios, field).median;
  };
  for (size_t i = 1; i < programs.size(); ++i) {
    if (programs[i].floor == i) continue;
    const Program& floor = programs[programs[i].floor];
    std::printf(
        "%s / %s: mapped %.2f x, first frame %.2f x;"
        " median of the rounds' ratios %.2f x, %.2f x\n",
        programs[i].name, floor.name,
        spread(programs[i].samples, &Sample::mappedMs).median /
            spread(floor.samples, &Sample::mappedMs).median,
        spread(programs[i].samples, &Sample::firstFrameMs).median /
            spread(floor.samples, &Sample::firstFrameMs).median,
        roundRatio(i, &Sample::mappedMs), roundRatio(i, &Sample::firstFrameMs));
  }
  return 0;
}
