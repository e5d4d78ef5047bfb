/*
 * Signs a student in with a captcha and a one-time code, keeps the session in the secret store,
 * and reads study data with a stored copy to fall back on. The captcha's id goes into the code
 * request, the challenge id that returns goes into the verification, and remember() stores a
 * session for a later restore(). Requests go through KivoApi::send, and what follows a failure
 * turns on whether its SchoolException carries a status.
 */
#include "data/school_repository.h"

#include "data/kivo_api.h"
#include "data/platform.h"
#include "data/study_records.h"
#include "data/study_store.h"
#include "domain/errors.h"
#include "domain/json_reading.h"
#include "domain/json_text.h"

#include <kivo/build_config.h>

#include <exception>
#include <stdexcept>

namespace kivo {

namespace {

using namespace Qt::StringLiterals;

QByteArray strictBase64(const QString& text) {
  auto decoded = QByteArray::fromBase64Encoding(
      text.toLatin1(), QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
  // The decoder alone accepts missing padding: "QUI" would give the two bytes "AB", but its length
  // of 3 is refused here.
  if (!decoded || text.size() % 4 != 0) {
    throw DecodingException("captcha image is not valid Base64");
  }
  return *decoded;
}

// Request bodies are built outside the coroutines: GCC 12 cannot compile
// braced JSON initialisers inside a coroutine body.
Json purposeBody() {
  Json body = Json::object();
  body["purpose"] = "login";
  return body;
}

Json otpRequestBody(const CaptchaAnswer& answer, const QString& phone) {
  Json captcha = Json::object();
  captcha["id"] = toStdString(answer.id);
  captcha["code"] = toStdString(answer.code);
  Json body = purposeBody();
  body["phone"] = toStdString(phone);
  body["captcha"] = std::move(captcha);
  return body;
}

// KivoApi leaves the status out for a timeout or a lost connection, but also for a reply it could
// not read. A 500 has a status, so it does not count as offline.
bool isOffline(const SchoolException& failure) { return !failure.status().has_value(); }

}  // namespace

// `api` and `secrets` are held by reference and must outlive the repository. `store` may be null;
// fetchKept() then keeps no copies and has no offline fallback.
RemoteSchoolRepository::RemoteSchoolRepository(KivoApi& api, SecretStore& secrets,
                                               StudyStore* store)
    : api_(api), secrets_(secrets), store_(store) {}

QCoro::Task<OtpCaptcha> RemoteSchoolRepository::loadOtpCaptcha() {
  auto asking = api_.send(u"POST"_s, u"/auth/otp/captcha"_s, std::nullopt, purposeBody());
  const Json reply = co_await std::move(asking);
  OtpCaptcha captcha;
  captcha.id = reading::requiredText(reply, "id", "captcha");
  const QString image = reading::requiredText(reply, "image", "captcha");
  captcha.length = reading::requiredInt(reply, "length", "captcha");
  captcha.image = strictBase64(image);
  co_return captcha;
}

QCoro::Task<OtpChallenge> RemoteSchoolRepository::requestOtp(CaptchaAnswer answer, QString phone) {
  auto requesting =
      api_.send(u"POST"_s, u"/auth/otp/request"_s, std::nullopt, otpRequestBody(answer, phone));
  const Json reply = co_await std::move(requesting);
  OtpChallenge challenge;
  challenge.challengeId = reading::requiredText(reply, "challengeId", "challenge");
  // Read only as a check on the reply; the value is not passed on.
  reading::requiredInt(reply, "expiresIn", "challenge");
  std::optional<QString> code = reading::optionalText(reply, "developmentCode", "challenge");
  // A release build drops the code as it arrives: it is never shown or kept.
  if constexpr (build::kDevelopment) {
    challenge.developmentCode = std::move(code);
  }
  co_return challenge;
}

// Stores nothing: the session survives a restart only once remember() has written it.
QCoro::Task<SchoolSession> RemoteSchoolRepository::verifyOtp(QString challengeId, QString code) {
  Json body = Json::object();
  body["challengeId"] = toStdString(challengeId);
  body["code"] = toStdString(code);
  auto verifying = api_.send(u"POST"_s, u"/auth/student/verify"_s, std::nullopt, body);
  const Json reply = co_await std::move(verifying);
  co_return session(reply);
}

// The token is left out, as it has its own key. restore() compares this dump with the stored text
// and also reads it back through session(), so a field changed here makes older entries differ and
// be rewritten.
Json RemoteSchoolRepository::profileEntry(const SchoolSession& session) {
  Json entry = Json::object();
  entry["role"] = toStdString(name(session.role));
  entry["subjectId"] = toStdString(session.subjectId);
  if (session.child) {
    entry["child"] = session.child->toJson();
  }
  return entry;
}

// The token goes last because restore() looks for it first: if the writes stop halfway in an empty
// store, the lone profile reads as signed out.
QCoro::Task<void> RemoteSchoolRepository::remember(SchoolSession session) {
  auto writingProfile =
      secrets_.write(QString::fromLatin1(kProfileKey), toQString(profileEntry(session).dump()));
  co_await std::move(writingProfile);
  auto writingToken = secrets_.write(QString::fromLatin1(kTokenKey), session.token);
  co_await std::move(writingToken);
}

// The token goes first, so a failure on the profile still leaves the student signed out.
QCoro::Task<void> RemoteSchoolRepository::forget() {
  auto removingToken = secrets_.remove(QString::fromLatin1(kTokenKey));
  co_await std::move(removingToken);
  auto removingProfile = secrets_.remove(QString::fromLatin1(kProfileKey));
  co_await std::move(removingProfile);
}

// restore() holds its own reference to this flag, so it can still read it after the members are
// gone.
RemoteSchoolRepository::~RemoteSchoolRepository() { *alive_ = false; }

namespace {

// The stored profile as read, or why it could not be read.
struct ProfileRead {
  // With `failure` null as well, no text means that there is no such entry.
  std::optional<QString> text;
  std::exception_ptr failure;
};

// The secret store is the repository's, which the service container keeps
// for as long as the repository and its work.
QCoro::Task<ProfileRead> readProfile(
    SecretStore& secrets,  // NOLINT(kivo-coroutine-reference-parameter)
    QString key) {
  // The task starts when called, but its result may matter only later or not at all. A failure is
  // therefore handed back as a value, for restore() to rewrite the entry, rethrow or ignore.
  ProfileRead read;
  try {
    auto reading = secrets.read(std::move(key));
    std::optional<QString> text = co_await std::move(reading);
    read.text = std::move(text);
  } catch (...) {
    read.failure = std::current_exception();
  }
  co_return read;
}

}  // namespace

QCoro::Task<std::optional<SchoolSession>> RemoteSchoolRepository::restore() {
  const std::shared_ptr<bool> alive = alive_;
  // Called after a suspension, before members are used again. The plain runtime_error is not a
  // SchoolException, so it passes the handler below and ends the call.
  const auto stillOpen = [alive] {
    if (!*alive) {
      throw std::runtime_error("the school repository has closed");
    }
  };
  auto readingToken = secrets_.read(QString::fromLatin1(kTokenKey));
  const std::optional<QString> token = co_await std::move(readingToken);
  stillOpen();
  if (!token) {
    co_return std::nullopt;
  }
  // The profile is read while the service checks the token: the offline
  // fallback needs it, and a check whose session matches it stores nothing
  // anew (the keyring's writes would only hold the first screen back).
  auto readingProfile = readProfile(secrets_, QString::fromLatin1(kProfileKey));
  std::optional<int> failedStatus;
  std::exception_ptr failure;
  try {
    auto checking = api_.send(u"GET"_s, u"/auth/session"_s, std::nullopt, std::nullopt, *token);
    // Runs only when a token was stored, once the check has started and before its answer is
    // awaited.
    if (onStoredSessionCheck_) {
      onStoredSessionCheck_();
    }
    const Json reply = co_await std::move(checking);
    stillOpen();
    SchoolSession restored = session(reply, *token);
    const ProfileRead stored = co_await std::move(readingProfile);
    stillOpen();
    // The stored token is the session's own; a stored profile that is
    // already the reply's leaves nothing to write.
    if (stored.failure || stored.text != toQString(profileEntry(restored).dump())) {
      // A missing profile leads here too, since an empty optional differs from any text.
      auto remembering = remember(restored);
      co_await std::move(remembering);
    }
    co_return restored;
  } catch (const SchoolException& e) {
    // A handler cannot contain co_await, so the failure is saved and dealt with after the try
    // block.
    failedStatus = e.status();
    failure = std::current_exception();
  }
  stillOpen();
  // Awaited on every path: the read goes on in the keyring either way.
  const ProfileRead stored = co_await std::move(readingProfile);
  stillOpen();
  // Without a status, the stored profile stands in for the service's answer. If there is none,
  // control reaches the final rethrow, because an empty status equals neither 401 nor 403.
  if (!failedStatus) {
    if (stored.failure) {
      std::rethrow_exception(stored.failure);
    }
    if (stored.text) {
      const Json profile = parseJsonText(toStdString(*stored.text), "stored session profile");
      co_return session(profile, *token);
    }
  }
  // The service has refused the token, so both entries go. After a 500, say, they stay and a later
  // restore() can try again.
  if (failedStatus == 401 || failedStatus == 403) {
    auto forgetting = forget();
    co_await std::move(forgetting);
    co_return std::nullopt;
  }
  std::rethrow_exception(failure);
}

QCoro::Task<void> RemoteSchoolRepository::logout(SchoolSession session) {
  try {
    auto leaving =
        api_.send(u"POST"_s, u"/auth/logout"_s, std::nullopt, std::nullopt, session.token);
    co_await std::move(leaving);
  } catch (const SchoolException& e) {
    // With no status or a 401 the local entries are still removed. Any other status, such as 500,
    // leaves them in place and reaches the caller.
    if (e.status().has_value() && *e.status() != 401) {
      throw;
    }
  }
  auto forgetting = forget();
  co_await std::move(forgetting);
}

// Copies are filed under the session's subjectId and the entry name, so a fallback looks only
// among that student's own. A fresh reply carries no storage time.
QCoro::Task<KeptReply> RemoteSchoolRepository::fetchKept(SchoolSession session, QString path,
                                                         std::optional<QString> subject,
                                                         QString entryName) {
  std::optional<Query> query;
  if (subject) {
    query = Query{{u"subject"_s, *subject}};
  }
  std::exception_ptr offlineFailure;
  try {
    auto fetching = api_.send(u"GET"_s, path, query, std::nullopt, session.token);
    Json reply = co_await std::move(fetching);
    if (store_ != nullptr) {
      try {
        auto keeping = store_->save(session.subjectId, entryName, reply);
        co_await std::move(keeping);
      } catch (const std::exception&) {
        // The fresh reply is what the student needs; a copy that could not
        // be kept only costs the offline fallback.
      }
    }
    co_return KeptReply{std::move(reply), std::nullopt};
  } catch (const SchoolException& e) {
    if (!isOffline(e)) {
      throw;
    }
    offlineFailure = std::current_exception();
  }
  if (store_ != nullptr) {
    auto reading = store_->json(session.subjectId, entryName);
    std::optional<Json> stored = co_await std::move(reading);
    if (stored) {
      auto stamping = store_->stamp(session.subjectId, entryName);
      const std::optional<qint64> storedAt = co_await std::move(stamping);
      co_return KeptReply{std::move(*stored), storedAt};
    }
  }
  // With nothing kept, the caller sees the original connection failure.
  std::rethrow_exception(offlineFailure);
}

QCoro::Task<CatalogBook> RemoteSchoolRepository::catalog(SchoolSession session, Subject subject) {
  const QString subjectName = name(subject);
  // The subject is in both the query and the entry name, which keeps one subject's copy from
  // replacing another's.
  auto fetching = fetchKept(std::move(session), u"/catalog"_s, subjectName,
                            records::catalogBundle(subjectName));
  const KeptReply reply = co_await std::move(fetching);
  co_return CatalogBook::fromJson(reply.data);
}

QCoro::Task<KeptReply> RemoteSchoolRepository::overview(SchoolSession session) {
  auto fetching =
      fetchKept(std::move(session), u"/study/overview"_s, std::nullopt, records::overviewBundle());
  co_return co_await std::move(fetching);
}

QCoro::Task<CatalogNode> RemoteSchoolRepository::lesson(SchoolSession session, QString lessonId) {
  // Encoding keeps the id one path component: "a/b" is sent as "a%2Fb". No copy is kept, so this
  // call fails offline.
  auto fetching = api_.send(u"GET"_s, u"/catalog/lessons/"_s + encodePathComponent(lessonId),
                            std::nullopt, std::nullopt, session.token);
  const Json reply = co_await std::move(fetching);
  // The lesson may come wrapped in "lesson" or as the reply itself.
  if (const Json& inner = reading::member(reply, "lesson"); !inner.is_null()) {
    co_return node(inner);
  }
  co_return node(reply);
}

QCoro::Task<ChildProfile> RemoteSchoolRepository::saveProfile(SchoolSession session, int grade,
                                                              QString nickname, int term) {
  Json body = Json::object();
  body["nickname"] = toStdString(nickname);
  body["grade"] = grade;
  body["term"] = term;
  auto saving = api_.send(u"PATCH"_s, u"/student/profile"_s, std::nullopt, body, session.token);
  const Json reply = co_await std::move(saving);
  // The result is the service's version, not the arguments. The stored profile is untouched until
  // a restore() finds that it differs.
  co_return child(reply);
}

}  // namespace kivo
