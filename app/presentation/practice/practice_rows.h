#pragma once

// The rows PracticeScreen.qml draws: the options of a choice question, the
// progress chips and the wrong answers at the end of a round. Value types,
// read in QML as lists (`round.chips[index].label`).

#include <QtQml/qqml.h>
#include <QColor>
#include <QList>
#include <QObject>
#include <QString>

namespace kivo {

// One option of a choice question.
struct PracticeOption {
  Q_GADGET
  QML_VALUE_TYPE(practiceOption)
  // "A　…": the letter, an ideographic space and the text.
  Q_PROPERTY(QString label MEMBER label)
  Q_PROPERTY(QString text MEMBER text)
  Q_PROPERTY(bool selected MEMBER selected)

 public:
  QString label;
  QString text;
  bool selected = false;
  bool operator==(const PracticeOption&) const = default;
};

// One progress chip, a question of the round.
struct PracticeChip {
  Q_GADGET
  QML_VALUE_TYPE(practiceChip)
  // The question's number, from 1.
  Q_PROPERTY(QString label MEMBER label)
  Q_PROPERTY(bool selected MEMBER selected)
  // "当前", "未作答", "答对" or "待巩固".
  Q_PROPERTY(QString status MEMBER status)
  // "第 n 题，<status>".
  Q_PROPERTY(QString tooltip MEMBER tooltip)
  Q_PROPERTY(QColor color MEMBER color)

 public:
  QString label;
  bool selected = false;
  QString status;
  QString tooltip;
  QColor color;
  bool operator==(const PracticeChip&) const = default;
};

// A wrong answer at the end of a warm-up or recommended round.
struct PracticeWrongAnswer {
  Q_GADGET
  QML_VALUE_TYPE(practiceWrongAnswer)
  // The question's prompt.
  Q_PROPERTY(QString title MEMBER title)
  // Its explanation.
  Q_PROPERTY(QString subtitle MEMBER subtitle)

 public:
  QString title;
  QString subtitle;
  bool operator==(const PracticeWrongAnswer&) const = default;
};

// The lists of them, as QML sequences.
struct PracticeOptionList {
  Q_GADGET
  QML_FOREIGN(QList<kivo::PracticeOption>)
  QML_ANONYMOUS
  QML_SEQUENTIAL_CONTAINER(kivo::PracticeOption)
};

struct PracticeChipList {
  Q_GADGET
  QML_FOREIGN(QList<kivo::PracticeChip>)
  QML_ANONYMOUS
  QML_SEQUENTIAL_CONTAINER(kivo::PracticeChip)
};

struct PracticeWrongAnswerList {
  Q_GADGET
  QML_FOREIGN(QList<kivo::PracticeWrongAnswer>)
  QML_ANONYMOUS
  QML_SEQUENTIAL_CONTAINER(kivo::PracticeWrongAnswer)
};

}  // namespace kivo
