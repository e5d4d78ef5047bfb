#pragma once

#include "http.h"

#include <optional>
#include <string>

namespace kivo::dev {

class Service;

struct Account {
  std::string id;
  std::string phone;
  std::string role;  // "student" or "parent"
  std::optional<std::string> nickname;
  std::optional<int> grade;
  std::optional<int> term;
  std::int64_t points = 0;
  std::string session;  // hash of the token the request carried
};

// The account of the request's bearer token; throws 401 when the token is
// missing, unknown or expired. The caller holds the service mutex.
Account authenticate(Service& service, const httplib::Request& req);
// As authenticate, and throws 403 for a parent account.
Account requireStudent(Service& service, const httplib::Request& req);
std::optional<Account> findAccount(Service& service, const std::string& id);

// {"role", "subjectId", "child"?}; "child" only once the profile is filled in.
Json sessionJson(const Account& account);

// Signs the phone number in (creating its account when new) and returns the
// session object with a fresh token.
Json signIn(Service& service, const std::string& phone);

bool validPhone(const std::string& phone);

// Latest development code sent to a number; none when none was sent since
// the service started.
std::optional<std::string> lastDevelopmentCode(Service& service, const std::string& phone);

// /auth/otp/captcha, /auth/otp/request, /auth/student/verify, /auth/session,
// /auth/logout and /student/profile.
void registerAuthRoutes(Router& router, Service& service);

}  // namespace kivo::dev
