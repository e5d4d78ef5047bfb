#pragma once

// Reads a Qt Quick window the way a screen reader does: through Qt's own
// accessibility interfaces (what the platform bridge hands to AT-SPI), from
// the window down through every shown object. Header-only, so that the
// headless tour (which links no test library) reads the screens the same
// way the tests do.
//
//   const AccessibilityReading reading = readAccessibility(window);
//   reading.problems   // controls a screen reader could not name
//   reading.lines()    // "Heading 学生登录", "Button 获取验证码", …

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAccessibleInterface>
#include <QMetaEnum>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSizeF>
#include <QString>
#include <QStringList>

namespace kivo::test {

struct AccessibleEntry {
  QAccessible::Role role = QAccessible::NoRole;
  QString name;
  QString description;
  int depth = 0;
  // A control the student operates (see isOperable), and the size it
  // takes in logical pixels when it is a Qt Quick item (empty otherwise).
  bool operable = false;
  QSizeF size;
};

struct AccessibilityReading {
  QList<AccessibleEntry> entries;
  // One line per control or image that has no name.
  QStringList problems;

  // "<role> <name>" per entry, indented by depth; the window's bare
  // containers (roles without a name of their own) are left out.
  QStringList lines() const;
  // The names read, in reading order, of the entries with one of `roles`
  // (all entries when empty).
  QStringList names(const QList<QAccessible::Role>& roles = {}) const;
};

inline QString accessibleRoleName(QAccessible::Role role) {
  const QMetaEnum roles = QMetaEnum::fromType<QAccessible::Role>();
  const char* key = roles.valueToKey(role);
  return key != nullptr ? QString::fromLatin1(key) : QString::number(role);
}

// A control the student operates: it must have a name. Scroll bars are left
// out: they take no keyboard focus, and a screen reader scrolls the view
// they belong to instead.
inline bool isOperable(QAccessibleInterface* object) {
  switch (object->role()) {
    case QAccessible::Button:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::ComboBox:
    case QAccessible::EditableText:
    case QAccessible::Slider:
    case QAccessible::SpinBox:
    case QAccessible::Dial:
    case QAccessible::PageTab:
    case QAccessible::Link:
    case QAccessible::MenuItem:
    case QAccessible::ButtonMenu:
    case QAccessible::ButtonDropDown:
    case QAccessible::ButtonDropGrid:
    case QAccessible::HotkeyField:
      return true;
    case QAccessible::ScrollBar:
      return false;
    default:
      break;
  }
  // Anything else that Tab reaches or that can be pressed (a clickable list
  // item, a row drawn as a button, …). Qt Quick reports every item as
  // focusable, so the item's own Tab setting decides.
  if (auto* item = qobject_cast<QQuickItem*>(object->object());
      item != nullptr && item->activeFocusOnTab()) {
    return true;
  }
  QAccessibleActionInterface* actions = object->actionInterface();
  return actions != nullptr &&
         actions->actionNames().contains(QAccessibleActionInterface::pressAction());
}

// Whether a reader would announce this entry on its own: a named object or
// one whose role means something without a name.
inline bool isReadable(const AccessibleEntry& entry) {
  switch (entry.role) {
    case QAccessible::Client:
    case QAccessible::Pane:
    case QAccessible::Grouping:
    case QAccessible::LayeredPane:
    case QAccessible::NoRole:
      return !entry.name.isEmpty();
    default:
      return true;
  }
}

namespace detail {

inline void readAccessible(QAccessibleInterface* object, int depth, AccessibilityReading& into,
                           QStringList& trail) {
  if (object == nullptr || !object->isValid() || object->state().invisible) {
    return;
  }
  AccessibleEntry entry;
  entry.role = object->role();
  entry.name = object->text(QAccessible::Name).simplified();
  entry.description = object->text(QAccessible::Description).simplified();
  entry.depth = depth;
  entry.operable = isOperable(object);
  if (auto* item = qobject_cast<QQuickItem*>(object->object()); item != nullptr) {
    entry.size = item->size();
  }
  const QString where = trail.isEmpty()
                            ? QString()
                            : QStringLiteral(" (in ") + trail.join(QStringLiteral(" › ")) + u')';
  if (entry.name.isEmpty() && entry.operable) {
    into.problems << accessibleRoleName(entry.role) + QStringLiteral(" without a name") + where;
  }
  if (entry.name.isEmpty() && entry.role == QAccessible::Graphic) {
    into.problems << QStringLiteral("Graphic without a text alternative") + where;
  }
  into.entries << entry;
  const bool named = !entry.name.isEmpty();
  if (named) {
    trail << entry.name;
  }
  const int count = object->childCount();
  for (int index = 0; index < count; ++index) {
    readAccessible(object->child(index), depth + 1, into, trail);
  }
  if (named) {
    trail.removeLast();
  }
}

}  // namespace detail

// Switches Qt's accessibility on, as a screen reader connected from the start
// does; call it before the views are made, since some of their names and
// roles are only set up while it is on.
inline void activateAccessibility() { QAccessible::setActive(true); }

// Reads the window (switching accessibility on if it is not yet).
inline AccessibilityReading readAccessibility(QQuickWindow& window) {
  QAccessible::setActive(true);
  AccessibilityReading reading;
  QStringList trail;
  detail::readAccessible(QAccessible::queryAccessibleInterface(&window), 0, reading, trail);
  return reading;
}

inline QStringList AccessibilityReading::lines() const {
  QStringList out;
  for (const AccessibleEntry& entry : entries) {
    if (!isReadable(entry)) {
      continue;
    }
    QString line = QString(entry.depth * 2, u' ') + accessibleRoleName(entry.role);
    if (!entry.name.isEmpty()) {
      line += u' ' + entry.name;
    }
    if (!entry.description.isEmpty()) {
      line += QStringLiteral(" — ") + entry.description;
    }
    out << line;
  }
  return out;
}

inline QStringList AccessibilityReading::names(const QList<QAccessible::Role>& roles) const {
  QStringList out;
  for (const AccessibleEntry& entry : entries) {
    if (!entry.name.isEmpty() && (roles.isEmpty() || roles.contains(entry.role))) {
      out << entry.name;
    }
  }
  return out;
}

}  // namespace kivo::test
