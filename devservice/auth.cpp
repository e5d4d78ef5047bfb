/*
 * Signs people in by phone and turns their bearer tokens back into accounts. A captcha admits one
 * request for a login code, that request creates a challenge, and verifying the challenge calls
 * signIn, which issues the session token. Each step leaves a row in the database that the next one
 * looks up and removes, so none of them can be replayed. The database and the in-memory code map
 * are shared under the service mutex: the route handlers take it, while the functions offered to
 * other files expect the caller to hold it.
 */
#include "auth.h"

#include "captcha_image.h"
#include "crypto.h"
#include "lease.h"
#include "service.h"

#include <algorithm>
#include <map>
#include <string_view>

namespace kivo::dev {

namespace {

constexpr Seconds kCaptchaLifetime = 300;
constexpr Seconds kChallengeLifetime = 300;
// Wrong codes allowed per challenge. The fifth wrong code raises attempts to 5; the sixth try then
// finds the challenge locked, even with the right code.
constexpr int kChallengeAttempts = 5;
constexpr Seconds kSessionLifetime = 30 * 86400;
constexpr int kCodeDigits = 6;
constexpr int kCaptchaDigits = 4;

// Development codes are also kept here, for the admin endpoint only.
std::map<std::string, std::string>& developmentCodes() {
  // Lives as long as the process and has no lock of its own, so callers must hold the service
  // mutex.
  static std::map<std::string, std::string> codes;
  return codes;
}

// Reads columns by position, so each SELECT passed in must list id, phone, role, nickname, grade,
// term, points in this order. Nickname, grade and term are NULL until the profile is filled in.
// The session field is not set here.
Account readAccount(Statement& q) {
  Account a;
  a.id = q.text(0);
  a.phone = q.text(1);
  a.role = q.text(2);
  a.nickname = q.optionalText(3);
  if (const auto g = q.optionalInteger(4)) {
    a.grade = static_cast<int>(*g);
  }
  if (const auto t = q.optionalInteger(5)) {
    a.term = static_cast<int>(*t);
  }
  a.points = q.integer(6);
  return a;
}

// Dereferences nickname, grade and term unchecked, so callers must make sure that all three are
// set.
Json childJson(const Account& a) {
  return Json{{"id", a.id}, {"nickname", *a.nickname}, {"grade", *a.grade}, {"term", *a.term}};
}

// The length of the white space (ASCII, or the ideographic space U+3000)
// that `text` starts with at `at`: 0, 1 or 3 bytes.
std::size_t spaceAt(std::string_view text, std::size_t at) {
  static constexpr std::string_view kIdeographic = "\xE3\x80\x80";
  // `at` may equal the size of the text, which gives 0, but must not exceed it, because substr
  // would throw.
  if (at < text.size() &&
      std::string_view(" \t\n\v\f\r").find(text[at]) != std::string_view::npos) {
    return 1;
  }
  return text.substr(at, kIdeographic.size()) == kIdeographic ? kIdeographic.size() : 0;
}

// Strips white space from both ends and leaves it alone in the middle. An ideographic space, a
// blank, "Li" and a blank make 7 bytes: begin moves to 4, end to 6, and "Li" remains. Text of
// nothing but spaces becomes empty.
std::string trimmed(const std::string& text) {
  std::size_t begin = 0;
  while (const std::size_t width = spaceAt(text, begin)) {
    begin += width;
  }
  std::size_t end = text.size();
  for (;;) {
    // Looking at single bytes from the end cannot cut a character in half, since the bytes of a
    // multi-byte UTF-8 character are all 0x80 or above and match no ASCII space.
    if (end > begin && spaceAt(text, end - 1) == 1) {
      // The bounds against `begin` keep this loop from running back into the part already trimmed
      // at the front.
      end -= 1;
    } else if (end >= begin + 3 && spaceAt(text, end - 3) == 3) {
      end -= 3;
    } else {
      break;
    }
  }
  return text.substr(begin, end - begin);
}

void handleCaptcha(Service& service, const httplib::Request& req, httplib::Response& res) {
  // Called for its check alone; nothing in the body is used.
  parseObjectBody(req);
  const std::string answer = randomDigits(kCaptchaDigits);
  const std::string id = randomHex(16);
  // The image is drawn before the lock is taken, so other requests do not wait for it.
  const std::string png = captchaPng(answer);
  std::lock_guard lock(service.mutex());
  const Seconds now = service.clock().now();
  // Clears captchas past their time whenever a new one is made. The comparison mirrors the lookup
  // in handleOtpRequest: a captcha expiring exactly now is still valid and is kept.
  Statement(service.db(), "DELETE FROM captchas WHERE expires_at<?").bind(1, now).run();
  Statement(service.db(), "INSERT INTO captchas(id, answer, expires_at) VALUES(?,?,?)")
      .bind(1, id)
      .bind(2, answer)
      .bind(3, now + kCaptchaLifetime)
      .run();
  sendData(res, {{"id", id}, {"image", base64(png)}, {"length", kCaptchaDigits}});
}

// Checks the form of the whole request before touching the captcha, so a mistyped phone number
// does not cost the user a solved one.
void handleOtpRequest(Service& service, const httplib::Request& req, httplib::Response& res) {
  const Json body = parseObjectBody(req);
  if (requireText(body, "purpose", "不支持的验证码用途。") != "login") {
    throw ApiError(400, "bad_request", "不支持的验证码用途。");
  }
  const std::string phone = requireText(body, "phone", "请输入有效的中国大陆手机号。");
  if (!validPhone(phone)) {
    throw ApiError(400, "invalid_phone", "请输入有效的中国大陆手机号。");
  }
  const auto captcha = body.find("captcha");
  if (captcha == body.end() || !captcha->is_object()) {
    throw ApiError(400, "captcha_required", "请先完成图形校验。");
  }
  const std::string captchaId = requireText(*captcha, "id", "请先完成图形校验。");
  const std::string captchaCode = requireText(*captcha, "code", "请输入图形校验码。");

  std::lock_guard lock(service.mutex());
  Database& db = service.db();
  const Seconds now = service.clock().now();
  Transaction tx(db);
  // A captcha answers one request, right or wrong.
  Statement find(db, "SELECT answer FROM captchas WHERE id=? AND expires_at>=?");
  find.bind(1, captchaId).bind(2, now);
  const std::optional<std::string> expected =
      find.step() ? std::optional<std::string>(find.text(0)) : std::nullopt;
  Statement(db, "DELETE FROM captchas WHERE id=?").bind(1, captchaId).run();
  // Committed before the checks below can throw, so the captcha is gone even when the answer is
  // wrong or the rate limit refuses the request.
  tx.commit();
  if (!expected) {
    throw ApiError(400, "captcha_expired", "图形校验码已失效，请换一张。");
  }
  if (*expected != captchaCode) {
    throw ApiError(400, "captcha_invalid", "图形校验码不正确，请重新输入。");
  }

  const Settings& settings = service.settings();
  // Counts over the last 86400 seconds, not a calendar day. For a phone without requests MAX is
  // NULL, so `last` stays empty and the interval check is skipped.
  Statement recent(db, "SELECT COUNT(*), MAX(at) FROM otp_requests WHERE phone=? AND at>?");
  recent.bind(1, phone).bind(2, now - 86400);
  recent.step();
  const std::int64_t today = recent.integer(0);
  const std::optional<std::int64_t> last = recent.optionalInteger(1);
  // With an interval of 60 and the last request at 1000, 1059 is refused and 1060 accepted. An
  // interval of 0 switches the wait off, whereas a daily limit of 0 refuses every request.
  if ((last && now - *last < settings.otpIntervalSeconds) || today >= settings.otpDailyLimit) {
    throw ApiError(429, "too_many_requests", "验证码发送太频繁，请稍后再试。");
  }

  const std::string challengeId = randomHex(16);
  const std::string code = randomDigits(kCodeDigits);
  // The request record and the challenge are written together, so a code cannot exist without
  // counting towards the limit.
  Transaction write(db);
  // Removes just rows that have left the counting window, so the limit above is unaffected.
  Statement(db, "DELETE FROM otp_requests WHERE at<?").bind(1, now - 86400).run();
  Statement(db, "DELETE FROM challenges WHERE expires_at<?").bind(1, now).run();
  Statement(db, "INSERT INTO otp_requests(phone, at) VALUES(?,?)")
      .bind(1, phone)
      .bind(2, now)
      .run();
  Statement(db, "INSERT INTO challenges(id, phone, code, expires_at) VALUES(?,?,?,?)")
      .bind(1, challengeId)
      .bind(2, phone)
      .bind(3, sha256Hex(code))
      .bind(4, now + kChallengeLifetime)
      .run();
  write.commit();
  // Set after the commit, so the map does not offer a code whose challenge failed to be stored. A
  // newer code replaces the earlier one for the same phone.
  developmentCodes()[phone] = code;
  sendData(res, {{"challengeId", challengeId},
                 {"expiresIn", kChallengeLifetime},
                 {"resendAfter", settings.otpIntervalSeconds},
                 {"developmentCode", code}});
}

void handleVerify(Service& service, const httplib::Request& req, httplib::Response& res) {
  const Json body = parseObjectBody(req);
  const std::string challengeId = requireText(body, "challengeId", "验证码已过期，请重新获取。");
  const std::string code = requireText(body, "code", "请输入 6 位验证码。");

  std::lock_guard lock(service.mutex());
  Database& db = service.db();
  const Seconds now = service.clock().now();
  Statement find(db, "SELECT phone, code, expires_at, attempts FROM challenges WHERE id=?");
  find.bind(1, challengeId);
  // An unknown id and an expired challenge get the same answer. A challenge is still good in the
  // second it expires.
  if (!find.step() || find.integer(2) < now) {
    throw ApiError(400, "otp_expired", "验证码已过期，请重新获取。");
  }
  const std::string phone = find.text(0);
  const std::string expected = find.text(1);
  const std::int64_t attempts = find.integer(3);
  // Tested before the code is compared, so further guesses are pointless once the limit is
  // reached. The challenge is deleted, and a later try gets otp_expired.
  if (attempts >= kChallengeAttempts) {
    Statement(db, "DELETE FROM challenges WHERE id=?").bind(1, challengeId).run();
    throw ApiError(400, "otp_locked", "验证码错误次数过多，请重新获取。");
  }
  if (sha256Hex(code) != expected) {
    Statement(db, "UPDATE challenges SET attempts=attempts+1 WHERE id=?")
        .bind(1, challengeId)
        .run();
    throw ApiError(400, "otp_invalid", "验证码不正确，请重新输入。");
  }
  // Deleted before signing in, so one challenge yields at most one session.
  Statement(db, "DELETE FROM challenges WHERE id=?").bind(1, challengeId).run();
  developmentCodes().erase(phone);
  sendData(res, signIn(service, phone));
}

void handleProfile(Service& service, const httplib::Request& req, httplib::Response& res) {
  std::lock_guard lock(service.mutex());
  // Comes before the body is parsed, so a caller without a valid session gets 401 whatever was
  // sent.
  Account account = requireStudent(service, req);
  const Json body = parseObjectBody(req);
  const std::string nickname = trimmed(requireText(body, "nickname", "请填写你的昵称。"));
  if (nickname.empty()) {
    throw ApiError(400, "invalid_nickname", "请填写你的昵称。");
  }
  // Counted in characters after trimming, not in bytes: 24 Chinese characters take 72 bytes and
  // are accepted.
  if (utf8Length(nickname) > 24) {
    throw ApiError(400, "invalid_nickname", "昵称最多 24 个字。");
  }
  const std::int64_t grade = requireInteger(body, "grade", "请选择一至三年级。");
  // Checked on the 64-bit value, so the casts to int further down cannot lose anything.
  if (grade < 1 || grade > 3) {
    throw ApiError(400, "invalid_grade", "请选择一至三年级。");
  }
  const std::int64_t term = requireInteger(body, "term", "请选择上册或下册。");
  if (term < 1 || term > 2) {
    throw ApiError(400, "invalid_term", "请选择上册或下册。");
  }
  Statement(service.db(), "UPDATE accounts SET nickname=?, grade=?, term=? WHERE id=?")
      .bind(1, nickname)
      .bind(2, grade)
      .bind(3, term)
      .bind(4, account.id)
      .run();
  // Brings the copy in line with the row just written, which also sets the three fields that
  // childJson dereferences.
  account.nickname = nickname;
  account.grade = static_cast<int>(grade);
  account.term = static_cast<int>(term);
  sendData(res, childJson(account));
}

}  // namespace

// Accepts a 1 followed by ten ASCII digits, without spaces or a country prefix. The length is
// tested first, so phone[0] is not read from an empty string.
bool validPhone(const std::string& phone) {
  return phone.size() == 11 && phone[0] == '1' &&
         std::all_of(phone.begin(), phone.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::optional<Account> findAccount(Service& service, const std::string& id) {
  Statement q(service.db(),
              "SELECT id, phone, role, nickname, grade, term, points FROM accounts WHERE id=?");
  q.bind(1, id);
  if (!q.step()) {
    return std::nullopt;
  }
  return readAccount(q);
}

// Finds the account behind the bearer token. Sessions are stored by the token's hash, so the token
// is hashed before the lookup. A missing, unknown or expired token gives the same 401.
Account authenticate(Service& service, const httplib::Request& req) {
  const auto token = bearerToken(req);
  if (!token) {
    throw ApiError(401, "unauthorized", msg::kUnauthorized);
  }
  const std::string hash = sha256Hex(*token);
  Statement q(service.db(),
              "SELECT a.id, a.phone, a.role, a.nickname, a.grade, a.term, a.points "
              "FROM sessions s JOIN accounts a ON a.id=s.account_id "
              "WHERE s.token_hash=? AND s.expires_at>?");
  q.bind(1, hash).bind(2, service.clock().now());
  if (!q.step()) {
    throw ApiError(401, "unauthorized", msg::kUnauthorized);
  }
  Account account = readAccount(q);
  // Logout uses this hash to find the session row and the lease that belongs to it.
  account.session = hash;
  return account;
}

// A caller without a valid session gets 401 from authenticate; one who is signed in with another
// role gets 403.
Account requireStudent(Service& service, const httplib::Request& req) {
  Account account = authenticate(service, req);
  if (account.role != "student") {
    throw ApiError(403, "forbidden", msg::kParentOnly);
  }
  return account;
}

Json sessionJson(const Account& account) {
  Json session = {{"role", account.role}, {"subjectId", account.id}};
  // "child" is left out until nickname, grade and term are all set, so its absence tells a client
  // that the profile is incomplete.
  if (account.nickname && account.grade && account.term) {
    session["child"] = childJson(account);
  }
  return session;
}

// Finds or creates the account for a phone and opens a new session. The caller must hold the
// service mutex and have settled that the phone may sign in, since nothing is verified here. The
// returned token cannot be read back later, because the table keeps its hash.
Json signIn(Service& service, const std::string& phone) {
  Database& db = service.db();
  const Seconds now = service.clock().now();
  // Covers both the account and the session, so a failure in between does not leave a new account
  // without its session.
  Transaction tx(db);
  Statement find(
      db, "SELECT id, phone, role, nickname, grade, term, points FROM accounts WHERE phone=?");
  find.bind(1, phone);
  Account account;
  if (find.step()) {
    account = readAccount(find);
  } else {
    // The role is decided once, when the account is created; an existing account keeps the role in
    // its row.
    const bool parent = phone == service.settings().parentPhone;
    account.id = (parent ? "par-" : "stu-") + randomHex(8);
    account.phone = phone;
    account.role = parent ? "parent" : "student";
    Statement(db, "INSERT INTO accounts(id, phone, role, created_at) VALUES(?,?,?,?)")
        .bind(1, account.id)
        .bind(2, phone)
        .bind(3, account.role)
        .bind(4, now)
        .run();
  }
  const std::string token = randomHex(32);
  // Removes expired sessions of any account but leaves current ones, so one account can be signed
  // in on several devices at once.
  Statement(db, "DELETE FROM sessions WHERE expires_at<=?").bind(1, now).run();
  Statement(db,
            "INSERT INTO sessions(token_hash, account_id, created_at, expires_at) VALUES(?,?,?,?)")
      .bind(1, sha256Hex(token))
      .bind(2, account.id)
      .bind(3, now)
      .bind(4, now + kSessionLifetime)
      .run();
  tx.commit();
  Json session = {{"token", token}};
  // Adds the role, subject and any child to the token, so a login answer has the fields of GET
  // /auth/session plus the token.
  session.update(sessionJson(account));
  return session;
}

std::optional<std::string> lastDevelopmentCode(Service&, const std::string& phone) {
  const auto it = developmentCodes().find(phone);
  if (it == developmentCodes().end()) {
    return std::nullopt;
  }
  return it->second;
}

// The first three routes serve callers who have no token yet; the others are registered with
// Access::Session.
void registerAuthRoutes(Router& router, Service& service) {
  router.add("POST", "/auth/otp/captcha",
             [&service](const httplib::Request& req, httplib::Response& res, const PathMatch&) {
               handleCaptcha(service, req, res);
             });
  router.add("POST", "/auth/otp/request",
             [&service](const httplib::Request& req, httplib::Response& res, const PathMatch&) {
               handleOtpRequest(service, req, res);
             });
  router.add("POST", "/auth/student/verify",
             [&service](const httplib::Request& req, httplib::Response& res, const PathMatch&) {
               handleVerify(service, req, res);
             });
  router.add(
      "GET", "/auth/session",
      [&service](const httplib::Request& req, httplib::Response& res, const PathMatch&) {
        std::lock_guard lock(service.mutex());
        sendData(res, sessionJson(authenticate(service, req)));
      },
      Access::Session);
  router.add(
      "POST", "/auth/logout",
      [&service](const httplib::Request& req, httplib::Response& res, const PathMatch&) {
        std::lock_guard lock(service.mutex());
        const Account account = authenticate(service, req);
        // The lease release and the session deletion go together, so a logout that fails halfway
        // does not end one without the other. Accounts that are not students skip the lease.
        Transaction tx(service.db());
        if (account.role == "student") {
          releaseSessionLease(service, account.id, account.session);
        }
        Statement(service.db(), "DELETE FROM sessions WHERE token_hash=?")
            .bind(1, account.session)
            .run();
        tx.commit();
        sendData(res, Json::object());
      },
      Access::Session);
  router.add(
      "PATCH", "/student/profile",
      [&service](const httplib::Request& req, httplib::Response& res, const PathMatch&) {
        handleProfile(service, req, res);
      },
      Access::Session);
}

}  // namespace kivo::dev
