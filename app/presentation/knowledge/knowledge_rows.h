#pragma once

// The rows KnowledgeScreen.qml draws: the card list, the shown card's terms
// and the steps of its worked example shown so far. Value types, read in
// QML as lists (`pageState.cards[index].title`).

#include <QtQml/qqml.h>
#include <QList>
#include <QObject>
#include <QString>

namespace kivo {

// One knowledge card of the lesson, in the card list.
struct KnowledgeCardRow {
  Q_GADGET
  QML_VALUE_TYPE(knowledgeCardRow)
  Q_PROPERTY(QString id MEMBER id)
  Q_PROPERTY(QString title MEMBER title)
  // Marked understood.
  Q_PROPERTY(bool lit MEMBER lit)
  // The card shown.
  Q_PROPERTY(bool selected MEMBER selected)

 public:
  QString id;
  QString title;
  bool lit = false;
  bool selected = false;
  bool operator==(const KnowledgeCardRow&) const = default;
};

// A term of the shown card, opened in its dialog.
struct KnowledgeTermRow {
  Q_GADGET
  QML_VALUE_TYPE(knowledgeTermRow)
  Q_PROPERTY(QString name MEMBER name)
  Q_PROPERTY(QString definition MEMBER definition)

 public:
  QString name;
  QString definition;
  bool operator==(const KnowledgeTermRow&) const = default;
};

// A step of the worked example, up to the one reached.
struct KnowledgeStepRow {
  Q_GADGET
  QML_VALUE_TYPE(knowledgeStepRow)
  // From 1.
  Q_PROPERTY(int number MEMBER number)
  Q_PROPERTY(QString text MEMBER text)
  Q_PROPERTY(QString hint MEMBER hint)
  // The step reached last.
  Q_PROPERTY(bool selected MEMBER selected)

 public:
  int number = 0;
  QString text;
  QString hint;
  bool selected = false;
  bool operator==(const KnowledgeStepRow&) const = default;
};

// The lists of them, as QML sequences.
struct KnowledgeCardRowList {
  Q_GADGET
  QML_FOREIGN(QList<kivo::KnowledgeCardRow>)
  QML_ANONYMOUS
  QML_SEQUENTIAL_CONTAINER(kivo::KnowledgeCardRow)
};

struct KnowledgeTermRowList {
  Q_GADGET
  QML_FOREIGN(QList<kivo::KnowledgeTermRow>)
  QML_ANONYMOUS
  QML_SEQUENTIAL_CONTAINER(kivo::KnowledgeTermRow)
};

struct KnowledgeStepRowList {
  Q_GADGET
  QML_FOREIGN(QList<kivo::KnowledgeStepRow>)
  QML_ANONYMOUS
  QML_SEQUENTIAL_CONTAINER(kivo::KnowledgeStepRow)
};

}  // namespace kivo
