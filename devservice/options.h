#pragma once

#include "clock.h"
#include "service.h"

#include <optional>
#include <string>
#include <vector>

namespace kivo::dev {

struct Options {
  int port = 8443;               // 0: any free port
  std::optional<int> adminPort;  // the admin listener runs only when given
  std::string dataDir;
  std::string certFile;
  std::string keyFile;
  std::string videoFolder;           // "<unit id>.mp4" for each unit
  std::string videoFile;             // when given, served for every lesson
  std::optional<Seconds> startTime;  // the service clock starts here
  bool freezeTime = false;
  int latencyMs = 0;
  int requestDeadlineSeconds = 10;  // per request, head and body
  bool verbose = false;
  bool help = false;
  Settings settings;
};

// Parses the command line (without the program name). Throws
// std::invalid_argument with a message on a bad option.
Options parseOptions(const std::vector<std::string>& args);
std::string usage();

// "22:00-06:00" or "off".
bool parseQuietHours(const std::string& text, LeaseRules& rules);

}  // namespace kivo::dev
