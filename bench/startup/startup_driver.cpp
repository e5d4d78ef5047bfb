// Whole-process start to first frame on screen, and peak memory, of
// kivo_school (with an application library) beside a bare Qt Quick window.
// Not a CTest test. Run it under an X server, for example:
//
//   xvfb-run -a -s "-screen 0 1920x1080x24" build/bench/kivo_bench_startup [rounds] [app.so]
//
// Without an app.so argument kivo_school runs the benchmark's own library
// (the same Material page as the bare window). The programs run alternately
// so that both see the same machine state; the first round of each warms the
// disk cache and is not counted.

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

namespace {

struct Sample {
  double firstFrameMs;
  long peakKiB;
};

long long monotonicNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

std::optional<Sample> runOnce(const std::string& program) {
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return std::nullopt;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
  char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
  const long long started = monotonicNs();
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  close(pipeFds[1]);
  if (spawned != 0) {
    close(pipeFds[0]);
    return std::nullopt;
  }
  std::string output;
  char buffer[512];
  for (ssize_t n; (n = read(pipeFds[0], buffer, sizeof buffer)) > 0;)
    output.append(buffer, size_t(n));
  close(pipeFds[0]);
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  const auto at = output.find("first_frame_ns=");
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || at == std::string::npos) {
    std::fprintf(stderr, "%s did not report a first frame (status %d)\n", program.c_str(), status);
    return std::nullopt;
  }
  const long long frame = std::stoll(output.substr(at + std::strlen("first_frame_ns=")));
  return Sample{double(frame - started) / 1e6, usage.ru_maxrss};
}

void summarise(const char* name, std::vector<Sample> samples) {
  if (samples.empty()) return;
  std::sort(samples.begin(), samples.end(),
            [](const Sample& a, const Sample& b) { return a.firstFrameMs < b.firstFrameMs; });
  const Sample& median = samples[samples.size() / 2];
  long peak = 0;
  for (const Sample& s : samples) peak = std::max(peak, s.peakKiB);
  std::printf(
      "%-28s runs %2zu  first frame: median %7.1f ms  min %7.1f ms  max %7.1f ms  peak RSS %6.1f "
      "MiB\n",
      name, samples.size(), median.firstFrameMs, samples.front().firstFrameMs,
      samples.back().firstFrameMs, peak / 1024.0);
}

double median(std::vector<Sample> samples) {
  std::sort(samples.begin(), samples.end(),
            [](const Sample& a, const Sample& b) { return a.firstFrameMs < b.firstFrameMs; });
  return samples.empty() ? 0 : samples[samples.size() / 2].firstFrameMs;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
  const QString appLibrary =
      argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral(KIVO_BENCH_APP);

  // kivo_school finds data/app.so beside itself: lay out such a folder.
  QTemporaryDir folder;
  const QString school = folder.filePath(QStringLiteral("kivo_school"));
  if (!folder.isValid() || !QFile::copy(QStringLiteral(KIVO_SCHOOL_PROGRAM), school) ||
      !QDir(folder.path()).mkdir(QStringLiteral("data")) ||
      !QFile::link(QFileInfo(appLibrary).absoluteFilePath(),
                   folder.filePath(QStringLiteral("data/app.so")))) {
    std::fprintf(stderr, "cannot lay out the program folder\n");
    return 1;
  }
  const std::string programs[] = {school.toStdString(), KIVO_BARE_WINDOW};
  std::vector<Sample> samples[2];
  for (int round = 0; round <= rounds; ++round) {
    for (int which = 0; which < 2; ++which) {
      const auto sample = runOnce(programs[which]);
      if (!sample) return 1;
      if (round > 0) samples[which].push_back(*sample);
    }
  }
  std::printf("app library: %s\n", qPrintable(QFileInfo(appLibrary).fileName()));
  summarise("kivo_school", samples[0]);
  summarise("bare Qt Quick window", samples[1]);
  const double bare = median(samples[1]);
  if (bare > 0)
    std::printf("ratio of medians (kivo_school / bare): %.2f\n", median(samples[0]) / bare);
  return 0;
}
