/*
 * Turns the command line into an Options value in one pass from left to right, and holds the usage
 * text. Flags stand alone, while any other name takes the argument after it as its value. A
 * repeated option overwrites the earlier value. Numbers go through one range check, and every
 * problem found leaves as std::invalid_argument, whose text main() prints above the usage.
 */
#include "options.h"

#include <stdexcept>

namespace kivo::dev {

namespace {

// Reads a whole decimal number within min..max, both included. std::stoi stops at the first
// character it can't use, so `used` is compared with the full length: "80x" gives 80 with used 2
// of 3 and is refused. A number too large for int makes stoi throw and ends in the same error.
int toInt(const std::string& option, const std::string& value, int min, int max) {
  std::size_t used = 0;
  int n = 0;
  try {
    n = std::stoi(value, &used);
  } catch (const std::exception&) {
    used = 0;
  }
  // The empty() test is needed because an empty value leaves used at 0, which equals its size.
  if (used != value.size() || value.empty() || n < min || n > max) {
    throw std::invalid_argument(option + " expects a number from " + std::to_string(min) + " to " +
                                std::to_string(max));
  }
  return n;
}

}  // namespace

// Splits at the first dash and needs a valid clock time on both sides. The rules change only on
// success, and both ends are set or cleared together. The order of the two times is not checked,
// so a span over midnight such as 22:00-06:00 passes.
bool parseQuietHours(const std::string& text, LeaseRules& rules) {
  if (text == "off") {
    rules.quietStart.reset();
    rules.quietEnd.reset();
    return true;
  }
  const auto dash = text.find('-');
  if (dash == std::string::npos) {
    return false;
  }
  const auto start = parseClockTime(text.substr(0, dash));
  const auto end = parseClockTime(text.substr(dash + 1));
  if (!start || !end) {
    return false;
  }
  rules.quietStart = start;
  rules.quietEnd = end;
  return true;
}

Options parseOptions(const std::vector<std::string>& args) {
  Options o;
#ifdef KIVO_DEVSERVICE_DEFAULT_CERT
  // Built-in defaults go in before the loop so that options on the command line replace them. A
  // build that defines the certificate macro must define the other two as well.
  o.certFile = KIVO_DEVSERVICE_DEFAULT_CERT;
  o.keyFile = KIVO_DEVSERVICE_DEFAULT_KEY;
  o.videoFolder = KIVO_DEVSERVICE_DEFAULT_MEDIA;
#endif
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& name = args[i];
    if (name == "--help" || name == "-h") {
      // Parsing goes on after --help, so a bad option later in the line still throws.
      o.help = true;
      continue;
    }
    if (name == "--verbose") {
      o.verbose = true;
      continue;
    }
    if (name == "--freeze-time") {
      o.freezeTime = true;
      continue;
    }
    // This comes before the name is looked up, so a last argument that is not a flag ends here
    // whatever it is.
    if (i + 1 >= args.size()) {
      throw std::invalid_argument("missing value for " + name);
    }
    const std::string& value = args[++i];
    Settings& s = o.settings;
    if (name == "--port") {
      o.port = toInt(name, value, 0, 65535);
    } else if (name == "--admin-port") {
      // A value of 0 still fills the optional, and main() tests whether the option was given, not
      // its number, so port 0 turns the admin listener on.
      o.adminPort = toInt(name, value, 0, 65535);
    } else if (name == "--data-dir") {
      o.dataDir = value;
    } else if (name == "--cert") {
      o.certFile = value;
    } else if (name == "--key") {
      o.keyFile = value;
    } else if (name == "--videos") {
      o.videoFolder = value;
    } else if (name == "--video") {
      o.videoFile = value;
    } else if (name == "--time") {
      o.startTime = parseIsoTime(value);
      if (!o.startTime) {
        throw std::invalid_argument("--time expects an ISO-8601 date-time");
      }
    } else if (name == "--daily-limit-minutes") {
      // Given in minutes and kept in seconds: 120 becomes 7200, and the largest value, 1440,
      // becomes 86400.
      s.lease.dailyLimitSeconds = toInt(name, value, 0, 24 * 60) * 60;
    } else if (name == "--quiet-hours") {
      if (!parseQuietHours(value, s.lease)) {
        throw std::invalid_argument("--quiet-hours expects HH:MM-HH:MM or off");
      }
    } else if (name == "--lease-seconds") {
      s.lease.leaseSeconds = toInt(name, value, 1, 86400);
    } else if (name == "--reminder-seconds") {
      s.lease.reminderSeconds = toInt(name, value, 0, 86400);
    } else if (name == "--otp-interval-seconds") {
      s.otpIntervalSeconds = toInt(name, value, 0, 86400);
    } else if (name == "--parent-phone") {
      s.parentPhone = value;
    } else if (name == "--sync-page-size") {
      s.syncPageSize = toInt(name, value, 1, 1000);
    } else if (name == "--recommendation-limit") {
      s.recommendationLimit = toInt(name, value, 0, 100);
    } else if (name == "--request-deadline-seconds") {
      o.requestDeadlineSeconds = toInt(name, value, 1, 600);
    } else if (name == "--latency-ms") {
      o.latencyMs = toInt(name, value, 0, 600000);
    } else {
      throw std::invalid_argument("unknown option " + name);
    }
  }
  // Checked after the loop because the options may come in any order; --help alone needs no
  // folder.
  if (!o.help && o.dataDir.empty()) {
    throw std::invalid_argument("--data-dir is required");
  }
  return o;
}

std::string usage() {
  return R"(usage: kivo_devservice --port N --data-dir DIR [options]

Serves the school API over HTTPS on 127.0.0.1:N under /kivo/api/v1.
  --port N                   port to listen on (0 picks a free one; default 8443)
  --data-dir DIR             folder of the service's SQLite database
  --cert FILE --key FILE     server certificate and key (default: the generated ones)
  --videos DIR               folder of the units' preview videos, <unit id>.mp4
                             (default: the generated ones)
  --video FILE               one preview video served for every lesson instead
  --admin-port N             also serve the test controls on 127.0.0.1:N (0: any) to
                             callers with the token written to DIR/admin-token at start
  --time ISO                 start the service clock at this time
  --freeze-time              keep the service clock still (move it via the admin API)
  --daily-limit-minutes N    screen time per student and day (default 120)
  --quiet-hours HH:MM-HH:MM  no study in this span, China time (default 22:00-06:00; off)
  --lease-seconds N          length of one screen-time lease (default 90)
  --reminder-seconds N       continuous study before the rest reminder (default 1200)
  --otp-interval-seconds N   wait between two SMS codes for one number (default 60)
  --parent-phone PHONE       number that signs in as a parent (default 13900000000)
  --sync-page-size N         changes per /sync reply (default 100)
  --recommendation-limit N   recommended rounds per day (default 3)
  --latency-ms N             delay every API reply
  --request-deadline-seconds N  time a connection has to send each request, head
                             and body, from its start or its last answer (default 10)
  --verbose                  log one line per request to stderr
)";
}

}  // namespace kivo::dev
