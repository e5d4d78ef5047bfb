#pragma once

#include "domain/json.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringView>

#include <optional>
#include <vector>

namespace kivo {

enum class SchoolRole { parent, student };
enum class Subject { math, chinese };
enum class CatalogKind { grade, term, unit, lesson, knowledge };

// A value's name is its text in JSON, query parameters and cache entry names.
QString name(SchoolRole role);
QString name(Subject subject);
QString name(CatalogKind kind);
QString label(Subject subject);

// An unknown name is a programming error (FormatError).
SchoolRole schoolRoleFromName(QStringView name);
Subject subjectFromName(QStringView name);
CatalogKind catalogKindFromName(QStringView name);

struct ChildProfile {
  QString id;
  QString nickname;
  int grade = 0;
  int term = 0;

  // "一年级" … "三年级"; other grades are written in digits.
  QString gradeLabel() const;
  // Exactly the keys id, nickname, grade, term, in that order.
  Json toJson() const;
};

struct SchoolSession {
  QString token;
  SchoolRole role = SchoolRole::student;
  QString subjectId;
  std::optional<ChildProfile> child;
};

struct CatalogNode {
  QString id;
  CatalogKind kind = CatalogKind::lesson;
  QString label;
  int position = 0;
  std::optional<int> grade;
  std::optional<int> term;
  std::vector<CatalogNode> children;  // by position, ascending
};

struct CatalogBook {
  QString versionId;               // empty when the service gives none
  std::vector<CatalogNode> nodes;  // by position, ascending

  // Reads the catalogue reply; keys other than versionId and nodes are ignored.
  static CatalogBook fromJson(const Json& reply);
};

struct OtpCaptcha {
  QString id;
  QByteArray image;
  int length = 0;
};

struct OtpChallenge {
  QString challengeId;
  std::optional<QString> developmentCode;
};

// Readers of service replies. A missing required key, a value of another JSON
// type or an unknown name throws FormatError; nothing partial is returned.

// The object elements of a list, in order; absent (null) gives none, any
// other non-list value fails.
std::vector<Json> objects(const Json& value);
// The nodes of a list, sorted by position (equal positions keep list order).
std::vector<CatalogNode> nodes(const Json& value);
CatalogNode node(const Json& object);
ChildProfile child(const Json& object);
// A given token is used as it stands and the object's "token" is not read.
SchoolSession session(const Json& object, const std::optional<QString>& token = std::nullopt);

}  // namespace kivo
