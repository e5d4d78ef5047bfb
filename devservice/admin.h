#pragma once

#include <string>

namespace kivo::dev {

class Controls;
class DevServer;
class Router;
class Service;

// Name of the file in the data folder that holds the admin token.
inline constexpr const char* kAdminTokenFile = "admin-token";

// A fresh admin token, written 0600 into `dataDir` in place of any earlier
// one (a new file renamed over it, so a link there is replaced, not
// followed). Throws std::runtime_error when the file cannot be written.
std::string writeAdminToken(const std::string& dataDir);

// Test controls on the admin listener (paths below /admin), for callers that
// send "Authorization: Bearer <token>" with the token of kAdminTokenFile
// (401 otherwise):
//   GET  /health                      {"ok", "port"}
//   GET  /rules, POST /rules          screen-time and other rules (partial update)
//   GET  /clock, POST /clock          {"now": ISO, "freeze": bool} | {"advanceSeconds": n}
//                                     | {"system": true}
//   GET, POST, DELETE /latency        {"path": "/sync" or "*", "millis": n}
//   GET, POST, DELETE /faults         {"path", "method"?, "count", "status",
//                                      "body"? | "malformed"? | "message"?}
//   GET, POST, DELETE /refuse         POST {"millis"?}: close the API port; DELETE reopens
//   GET  /requests?since=N, DELETE    what the API listener received
//   GET  /captcha?id=ID               the digits of a captcha not yet used
//   GET  /otp?phone=P                 the last development code sent to P
//   POST /session {"phone"}           a signed-in session without captcha and code
//   POST /catalog {"revision"}        publish a changed catalogue
//   GET  /students/{id}               points, today's screen time, lease and events
void registerAdminRoutes(Router& router, Service& service, Controls& controls, DevServer& server);

}  // namespace kivo::dev
