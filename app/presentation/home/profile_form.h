#pragma once

// The dialog in which a signed-in student edits the learning profile:
// nickname, grade and term. It saves the profile at the service and hands
// the saved profile back; making it part of the session is the caller's job.

#include "domain/school.h"

#include <QtQml/qqmlregistration.h>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

namespace kivo {

class Navigator;
class ServiceContainer;

// State and operations of ProfileForm.qml.
class ProfileFormState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Created by editProfileWithForm.")
  Q_PROPERTY(QString nickname READ nickname WRITE setNickname NOTIFY nicknameChanged)
  Q_PROPERTY(int grade READ grade WRITE setGrade NOTIFY gradeChanged)
  Q_PROPERTY(int term READ term WRITE setTerm NOTIFY termChanged)
  Q_PROPERTY(bool saving READ saving NOTIFY savingChanged)
  Q_PROPERTY(QString error READ error NOTIFY errorChanged)
  Q_PROPERTY(int nicknameLength READ nicknameLength NOTIFY nicknameChanged)
  Q_PROPERTY(int nicknameLimit READ nicknameLimit CONSTANT)
  // "n/24", the counter under the nickname field.
  Q_PROPERTY(QString counterText READ counterText NOTIFY nicknameChanged)

 public:
  static constexpr int kNicknameLimit = 24;
  static constexpr int kGrades = 3;
  static constexpr int kTerms = 2;

  // Saves (grade, trimmed nickname, term) for the dialog's session.
  using SaveAction =
      std::function<QCoro::Task<ChildProfile>(int grade, QString nickname, int term)>;

  ProfileFormState(SchoolSession session, SaveAction save, QObject* parent = nullptr);

  QString nickname() const;
  // Keeps at most kNicknameLimit characters.
  void setNickname(const QString& nickname);
  int grade() const;
  void setGrade(int grade);
  int term() const;
  void setTerm(int term);
  bool saving() const { return saving_; }
  QString error() const { return error_; }
  int nicknameLength() const { return static_cast<int>(nickname().size()); }
  int nicknameLimit() const { return kNicknameLimit; }
  QString counterText() const;

  // Validates and saves; on success the dialog asks to close with the saved
  // profile. Runs nothing while a save is running.
  QCoro::Task<void> submit();

  // "保存档案".
  Q_INVOKABLE void startSubmit();
  // "取消": asks to close without result, except while saving.
  Q_INVOKABLE void cancel();

  // The dialog is closing or closed (by any means): whatever a running save
  // brings afterwards changes nothing.
  Q_INVOKABLE void markClosed() { shown_ = false; }
  bool isShown() const { return shown_; }

 Q_SIGNALS:
  void nicknameChanged();
  void gradeChanged();
  void termChanged();
  void savingChanged();
  void errorChanged();
  // The dialog is done: with the saved profile, or none when cancelled.
  void finished(std::optional<kivo::ChildProfile> profile);

 private:
  void setSaving(bool saving);
  void setError(const QString& error);

  static QCoro::Task<void> saveAndFinish(QPointer<ProfileFormState> form, SaveAction save,
                                         int grade, QString nickname, int term);

  SchoolSession session_;
  SaveAction save_;
  // Taken from the session the first time each is needed.
  mutable std::optional<QString> nickname_;
  mutable std::optional<int> grade_;
  mutable std::optional<int> term_;
  bool saving_ = false;
  QString error_;
  bool shown_ = true;
};

// The dialog's QML file.
QUrl profileFormUrl();

// Opens the profile dialog for `session` and waits until it closes: the
// saved profile, or none when it was closed without saving (cancel, a tap
// outside, escape, or the navigator closing it). The school repository is
// read from `container` when the dialog opens.
QCoro::Task<std::optional<ChildProfile>> editProfileWithForm(Navigator* navigator,
                                                             ServiceContainer& container,
                                                             SchoolSession session);

}  // namespace kivo
