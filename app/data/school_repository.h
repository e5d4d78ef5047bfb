#pragma once

#include "domain/json.h"
#include "domain/school.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace kivo {

class KivoApi;
class SecretStore;
class StudyStore;

// The typed captcha answer sent with an SMS code request.
struct CaptchaAnswer {
  QString id;
  QString code;
};

// A reply the repository keeps in the study store for offline use.
struct KeptReply {
  Json data;
  // Set when the service could not be reached and the stored copy answered:
  // when that copy was fetched (ms since the Unix epoch, device clock).
  std::optional<qint64> storedAt;
};

// Everything the screens need from the school service that is not study
// content: sign-in, the stored session, catalogue, overview and profile.
class SchoolRepository {
 public:
  virtual ~SchoolRepository() = default;

  virtual QCoro::Task<OtpCaptcha> loadOtpCaptcha() = 0;
  virtual QCoro::Task<OtpChallenge> requestOtp(CaptchaAnswer answer, QString phone) = 0;
  virtual QCoro::Task<SchoolSession> verifyOtp(QString challengeId, QString code) = 0;
  virtual QCoro::Task<void> remember(SchoolSession session) = 0;
  virtual QCoro::Task<std::optional<SchoolSession>> restore() = 0;
  virtual QCoro::Task<void> logout(SchoolSession session) = 0;

  virtual QCoro::Task<CatalogBook> catalog(SchoolSession session, Subject subject) = 0;
  virtual QCoro::Task<KeptReply> overview(SchoolSession session) = 0;
  virtual QCoro::Task<CatalogNode> lesson(SchoolSession session, QString lessonId) = 0;
  virtual QCoro::Task<ChildProfile> saveProfile(SchoolSession session, int grade, QString nickname,
                                                int term) = 0;
};

class RemoteSchoolRepository final : public SchoolRepository {
 public:
  static constexpr auto kTokenKey = "kivo.school.token";
  static constexpr auto kProfileKey = "kivo.school.profile";

  // Without a study store the offline copies of catalogue and overview are skipped.
  RemoteSchoolRepository(KivoApi& api, SecretStore& secrets, StudyStore* store);
  ~RemoteSchoolRepository() override;

  QCoro::Task<OtpCaptcha> loadOtpCaptcha() override;
  QCoro::Task<OtpChallenge> requestOtp(CaptchaAnswer answer, QString phone) override;
  QCoro::Task<SchoolSession> verifyOtp(QString challengeId, QString code) override;
  QCoro::Task<void> remember(SchoolSession session) override;
  QCoro::Task<std::optional<SchoolSession>> restore() override;
  QCoro::Task<void> logout(SchoolSession session) override;

  QCoro::Task<CatalogBook> catalog(SchoolSession session, Subject subject) override;
  QCoro::Task<KeptReply> overview(SchoolSession session) override;
  QCoro::Task<CatalogNode> lesson(SchoolSession session, QString lessonId) override;
  QCoro::Task<ChildProfile> saveProfile(SchoolSession session, int grade, QString nickname,
                                        int term) override;

  // The stored profile entry: role, subjectId and, when there is one, child.
  // The token is kept apart and never written here.
  static Json profileEntry(const SchoolSession& session);

  // Called by restore() when it has found a stored token and asks the
  // service about it, before it waits for the answer: a start can prepare
  // the student home meanwhile.
  void setOnStoredSessionCheck(std::function<void()> callback) {
    onStoredSessionCheck_ = std::move(callback);
  }

 private:
  // Sends a GET for a reply that is kept in the study store, answering from
  // the stored copy only when the service could not be reached.
  QCoro::Task<KeptReply> fetchKept(SchoolSession session, QString path,
                                   std::optional<QString> subject, QString entryName);
  QCoro::Task<void> forget();

  KivoApi& api_;
  SecretStore& secrets_;
  StudyStore* store_;
  // Cleared when the repository ends; a restore still waiting then stops
  // instead of touching what is gone.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  std::function<void()> onStoredSessionCheck_;
};

}  // namespace kivo
