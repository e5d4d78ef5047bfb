#include "linux/quit_signals.h"

#include <QSocketNotifier>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>
#include <array>
#include <cerrno>
#include <csignal>

namespace kivo::shell {

namespace {

constexpr std::array<int, 3> kQuitSignals{SIGTERM, SIGINT, SIGHUP};

// The write end of the pipe from the handler to the event loop; a handler
// may do nothing but this write.
volatile std::sig_atomic_t writeFd = -1;

void onQuitSignal(int number) {
  const int saved = errno;
  const char byte = char(number);
  [[maybe_unused]] const ssize_t written = ::write(writeFd, &byte, 1);
  errno = saved;
}

}  // namespace

std::unique_ptr<QuitSignals> QuitSignals::install(std::function<void()> quit) {
  if (writeFd >= 0) return nullptr;  // one per process
  int fds[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return nullptr;
  ::fcntl(fds[1], F_SETFL, O_NONBLOCK);
  writeFd = fds[1];
  std::unique_ptr<QuitSignals> installed(new QuitSignals(fds[0], std::move(quit)));
  struct sigaction action {};
  action.sa_handler = onQuitSignal;
  sigemptyset(&action.sa_mask);
  // Once only: the next one of these signals has its default effect.
  action.sa_flags = SA_RESTART | SA_RESETHAND;
  for (const int number : kQuitSignals) {
    if (::sigaction(number, &action, nullptr) != 0) return nullptr;  // the destructor undoes
  }
  return installed;
}

QuitSignals::QuitSignals(int readFd, std::function<void()> quit)
    : readFd_(readFd),
      quit_(std::move(quit)),
      notifier_(std::make_unique<QSocketNotifier>(readFd, QSocketNotifier::Read)) {
  connect(notifier_.get(), &QSocketNotifier::activated, this, &QuitSignals::received);
}

QuitSignals::~QuitSignals() {
  for (const int number : kQuitSignals) std::signal(number, SIG_DFL);
  notifier_.reset();
  const int write = writeFd;
  writeFd = -1;
  ::close(write);
  ::close(readFd_);
}

void QuitSignals::received() {
  char byte = 0;
  [[maybe_unused]] const ssize_t read = ::read(readFd_, &byte, 1);
  if (quitting_) return;
  quitting_ = true;
  // The other two signals end the process the default way from now on too.
  for (const int number : kQuitSignals) std::signal(number, SIG_DFL);
  quit_();
}

}  // namespace kivo::shell
