// kivo_devservice: the local school service for development and tests.

#include "admin.h"
#include "controls.h"
#include "options.h"
#include "server.h"
#include "service.h"

#include <pthread.h>
#include <csignal>
#include <iostream>
#include <thread>

// The exit code is 2 for a bad command line, 1 when set-up throws a std::exception or run()
// reports failure, and 0 for --help or a normal stop.
int main(int argc, char** argv) {
  using namespace kivo::dev;
  Options options;
  try {
    options = parseOptions(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const std::invalid_argument& e) {
    std::cerr << "kivo_devservice: " << e.what() << "\n\n" << usage();
    return 2;
  }
  if (options.help) {
    std::cout << usage();
    return 0;
  }

  // Signals are taken by a watcher thread; every other thread blocks them.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGUSR1);  // wakes the watcher when the server ends by itself
  // New threads inherit this mask, so it is set before the service, the server or the watcher can
  // start one. sigwait() also needs its signals blocked, or SIGINT would end the process by its
  // default action.
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  // A write to a connection the peer has closed then fails with an error instead of ending the
  // process.
  std::signal(SIGPIPE, SIG_IGN);

  try {
    Service service(options.dataDir, options.settings, options.videoFolder, options.videoFile);
    if (options.startTime) {
      service.clock().setNow(*options.startTime, options.freezeTime);
    } else if (options.freezeTime) {
      // --freeze-time without --time holds the clock at its current reading.
      service.clock().setNow(service.clock().now(), true);
    }
    Controls controls;
    if (options.latencyMs > 0) {
      controls.setLatency("*", options.latencyMs);
    }
    // Each start has its own admin token, written before the listening lines.
    const std::string adminToken = options.adminPort ? writeAdminToken(options.dataDir) : "";
    DevServer server(service, controls,
                     {options.port, options.adminPort, options.certFile, options.keyFile,
                      options.verbose, adminToken,
                      ConnectionLimits{.requestDeadline =
                                           std::chrono::seconds(options.requestDeadlineSeconds)}});

    std::thread watcher([&server, &signals] {
      int received = 0;
      sigwait(&signals, &received);
      if (received != SIGUSR1) {
        server.stop();
      }
    });
    const bool ok = server.run();
    // When run() ends by itself the watcher is still in sigwait(), and join() would wait forever
    // without this signal.
    pthread_kill(watcher.native_handle(), SIGUSR1);
    watcher.join();
    if (ok) {
      std::cout << "stopped" << std::endl;
    }
    return ok ? 0 : 1;
  } catch (const std::exception& e) {
    std::cerr << "kivo_devservice: " << e.what() << std::endl;
    return 1;
  }
}
