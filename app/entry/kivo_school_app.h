#pragma once

#include <QObject>

#include <memory>

class QQmlComponent;
class QQuickItem;
class QTranslator;

namespace kivo {

namespace engine {
class Engine;
}

class FirstScreenWait;
class Navigator;
class SchoolHomeState;
class ServiceContainer;

// The root application object: title, theme, the zh-CN locale with Qt's own
// Chinese texts for built-in controls, and the root view SchoolHome inside
// the service container, which lives until the application ends.
class KivoSchoolApp : public QObject {
  Q_OBJECT

 public:
  explicit KivoSchoolApp(engine::Engine& engine);
  ~KivoSchoolApp() override;

  ServiceContainer& container() const { return *container_; }
  SchoolHomeState& home() const { return *home_; }

 private:
  std::unique_ptr<QTranslator> translator_;
  std::unique_ptr<ServiceContainer> container_;
  std::unique_ptr<Navigator> navigator_;
  SchoolHomeState* home_ = nullptr;  // a child, found by name "schoolHome"
  std::unique_ptr<FirstScreenWait> firstScreen_;
  // The student home's type, loaded while a stored session is checked.
  std::unique_ptr<QQmlComponent> homeType_;
};

}  // namespace kivo
