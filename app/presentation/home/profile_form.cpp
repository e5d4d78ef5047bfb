#include "presentation/home/profile_form.h"

#include "data/school_repository.h"
#include "presentation/container/school_providers.h"
#include "presentation/shared/kivo_ui.h"
#include "presentation/shared/navigator.h"
#include "presentation/shared/screen_operation.h"

#include <QPointer>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <utility>

KIVO_LINK_QML_MODULE(Kivo_School_Home)

namespace kivo {

using namespace Qt::StringLiterals;

namespace {

// At most `limit` UTF-16 units (what the text field's maximum length counts),
// without leaving half of a surrogate pair at the end.
QString limited(const QString& text, int limit) {
  if (text.size() <= limit) {
    return text;
  }
  QString kept = text.left(limit);
  if (kept.back().isHighSurrogate()) {
    kept.chop(1);
  }
  return kept;
}

QCoro::Task<std::optional<ChildProfile>> savedProfile(QCoro::Task<QVariant> closing) {
  const QVariant result = co_await std::move(closing);
  if (result.metaType() == QMetaType::fromType<ChildProfile>()) {
    co_return result.value<ChildProfile>();
  }
  co_return std::nullopt;
}

}  // namespace

ProfileFormState::ProfileFormState(SchoolSession session, SaveAction save, QObject* parent)
    : QObject(parent), session_(std::move(session)), save_(std::move(save)) {}

QString ProfileFormState::nickname() const {
  if (!nickname_) {
    nickname_ = session_.child ? limited(session_.child->nickname, kNicknameLimit) : QString();
  }
  return *nickname_;
}

// The drop-downs offer grades 1–3 and terms 1–2 only. A stored profile
// holding a value outside them (the service may know more volumes than this
// app) starts at the nearest entry: the drop-down then shows exactly the
// value that a save sends, instead of an empty choice or an entry that
// differs from what would be saved.
int ProfileFormState::grade() const {
  if (!grade_) {
    grade_ = session_.child ? std::clamp(session_.child->grade, 1, kGrades) : 1;
  }
  return *grade_;
}

int ProfileFormState::term() const {
  if (!term_) {
    term_ = session_.child ? std::clamp(session_.child->term, 1, kTerms) : 1;
  }
  return *term_;
}

void ProfileFormState::setNickname(const QString& nickname) {
  const QString kept = limited(nickname, kNicknameLimit);
  if (this->nickname() != kept) {
    nickname_ = kept;
    Q_EMIT nicknameChanged();
  }
}

void ProfileFormState::setGrade(int grade) {
  if (grade >= 1 && grade <= kGrades && this->grade() != grade) {
    grade_ = grade;
    Q_EMIT gradeChanged();
  }
}

void ProfileFormState::setTerm(int term) {
  if (term >= 1 && term <= kTerms && this->term() != term) {
    term_ = term;
    Q_EMIT termChanged();
  }
}

QString ProfileFormState::counterText() const {
  return QString::number(nicknameLength()) + u'/' + QString::number(kNicknameLimit);
}

void ProfileFormState::setSaving(bool saving) {
  if (saving_ != saving) {
    saving_ = saving;
    Q_EMIT savingChanged();
  }
}

void ProfileFormState::setError(const QString& error) {
  if (error_ != error) {
    error_ = error;
    Q_EMIT errorChanged();
  }
}

QCoro::Task<void> ProfileFormState::submit() {
  if (saving_) {
    co_return;
  }
  const QString trimmed = nickname().trimmed();
  if (trimmed.isEmpty()) {
    setError(u"请填写你的昵称。"_s);
    co_return;
  }
  setError(QString());
  // Once the dialog is closing, whatever the save brings changes nothing.
  ScreenOperation operation;
  operation.screen = this;
  operation.busy = [this] { return saving_; };
  operation.setBusy = [this](bool saving) {
    if (shown_) {
      setSaving(saving);
    }
  };
  operation.showFailure = [this](const QString& text) {
    if (shown_) {
      setError(text);
    }
  };
  // A reply of the wrong shape must not leave the form saving for good: it
  // shows the generic text and can be sent again, and the fault goes on.
  operation.showProgrammingErrors = true;
  // `saving` stays set until the dialog is gone.
  operation.busyUntilClosed = true;
  auto running = runScreenOperation(
      std::move(operation),
      [form = QPointer(this), save = save_, grade = this->grade(), trimmed, term = this->term()] {
        return saveAndFinish(form, save, grade, trimmed, term);
      });
  co_await std::move(running);
}

QCoro::Task<void> ProfileFormState::saveAndFinish(QPointer<ProfileFormState> form, SaveAction save,
                                                  int grade, QString nickname, int term) {
  auto saving = save(grade, nickname, term);
  ChildProfile profile = co_await std::move(saving);
  if (form && form->shown_) {
    Q_EMIT form->finished(std::move(profile));
  }
}

void ProfileFormState::startSubmit() { runDetached(submit()); }

void ProfileFormState::cancel() {
  if (!saving_) {
    Q_EMIT finished(std::nullopt);
  }
}

QUrl profileFormUrl() { return kivoViewUrl(u"Kivo.School.Home", u"ProfileForm.qml"); }

QCoro::Task<std::optional<ChildProfile>> editProfileWithForm(Navigator* navigator,
                                                             ServiceContainer& container,
                                                             SchoolSession session) {
  std::shared_ptr<SchoolRepository> repository = container.read(schoolRepositoryProvider);
  SchoolSession forSave = session;
  auto state = std::make_unique<ProfileFormState>(
      std::move(session), [repository, forSave](int grade, QString nickname, int term) {
        return repository->saveProfile(forSave, grade, std::move(nickname), term);
      });
  ProfileFormState* form = state.get();
  Route* route = navigator->openDialog(profileFormUrl(), form);
  static_cast<void>(state.release());  // the dialog owns it now
  QObject::connect(form, &ProfileFormState::finished, route,
                   [route](const std::optional<ChildProfile>& profile) {
                     route->close(profile ? QVariant::fromValue(*profile) : QVariant());
                   });
  // However the dialog goes (a tap outside, escape, the navigator), a save
  // that ends later must not give a result or touch the form.
  QObject::connect(route, &Route::finished, form, [form] { form->markClosed(); });
  return savedProfile(route->closed());
}

}  // namespace kivo
