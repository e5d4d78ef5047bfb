#pragma once

#include <QByteArray>
#include <QString>

#include <cstdio>
#include <ctime>

// The line both measured programs print when their first frame is on
// screen: the system-wide monotonic clock in nanoseconds, which the driver
// compares with the moment it started the process.
inline void printFirstFrame() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  std::printf("first_frame_ns=%lld\n",
              static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
  std::fflush(stdout);
}

// One text on a Material page, the same in both programs.
inline const char* benchPageQml() {
  return "import QtQuick\n"
         "import QtQuick.Controls\n"
         "Page { Label { anchors.centerIn: parent; text: \"你好，曜禾\"; font.pixelSize: 32 } }\n";
}
