/*
 * Turns JSON replies of the service into school records, and converts the enums to and from the
 * names used there. The readers check that they hold an object first, then take the keys one by
 * one, so the first wrong key ends the read with an exception. nodes and node call each other to
 * walk the catalogue tree down to its leaves, sorting the siblings at every level;
 * CatalogBook::fromJson starts that walk at the top list, and session hands its nested profile to
 * child.
 */
#include "domain/school.h"

#include "domain/errors.h"
#include "domain/json_reading.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace kivo {

using namespace reading;

namespace {

// The names stand in the order of the enumerators in school.h, since nothing else here ties a name
// to a value: CatalogKind::unit has the value 2 and "unit" is the third entry. A new or moved
// enumerator needs the same change in its table.
constexpr std::array<std::string_view, 2> kRoleNames{"parent", "student"};
constexpr std::array<std::string_view, 2> kSubjectNames{"math", "chinese"};
constexpr std::array<std::string_view, 5> kKindNames{"grade", "term", "unit", "lesson",
                                                     "knowledge"};

}  // namespace

QString name(SchoolRole role) { return enumName(role, kRoleNames); }
QString name(Subject subject) { return enumName(subject, kSubjectNames); }
QString name(CatalogKind kind) { return enumName(kind, kKindNames); }

QString label(Subject subject) {
  // Whatever is not math gets the Chinese text, so a third Subject would need a case of its own
  // here.
  return subject == Subject::math ? QStringLiteral("数学") : QStringLiteral("语文");
}

SchoolRole schoolRoleFromName(QStringView name) {
  return enumFromName<SchoolRole>(name, kRoleNames, "SchoolRole");
}

Subject subjectFromName(QStringView name) {
  return enumFromName<Subject>(name, kSubjectNames, "Subject");
}

CatalogKind catalogKindFromName(QStringView name) {
  return enumFromName<CatalogKind>(name, kKindNames, "CatalogKind");
}

QString ChildProfile::gradeLabel() const {
  switch (grade) {
    case 1:
      return QStringLiteral("一年级");
    case 2:
      return QStringLiteral("二年级");
    case 3:
      return QStringLiteral("三年级");
    default:
      // Grade 4 gives "4年级", and the default grade 0 gives "0年级".
      return QString::number(grade) + QStringLiteral("年级");
  }
}

Json ChildProfile::toJson() const {
  Json object = Json::object();
  object["id"] = toStdString(id);
  object["nickname"] = toStdString(nickname);
  object["grade"] = grade;
  object["term"] = term;
  return object;
}

std::vector<Json> objects(const Json& value) { return objectElements(value, "objects"); }

std::vector<CatalogNode> nodes(const Json& value) {
  std::vector<CatalogNode> out;
  // The pointer is null for a value that is not an array; the reserve is then skipped, and
  // forEachObject deals with the value.
  if (const auto* array = value.get_ptr<const Json::array_t*>()) out.reserve(array->size());
  forEachObject(value, "nodes", "CatalogNode",
                [&](const Json& element) { out.push_back(node(element)); });
  // Stable, so that siblings with equal positions keep the service's order.
  std::stable_sort(out.begin(), out.end(), [](const CatalogNode& a, const CatalogNode& b) {
    // Nodes A, B, C at positions 2, 1, 2 come out as B, A, C.
    return a.position < b.position;
  });
  return out;
}

CatalogNode node(const Json& object) {
  constexpr std::string_view record = "CatalogNode";
  requireObject(object, record);
  CatalogNode result;
  result.id = requiredText(object, "id", record);
  result.kind = requiredEnum<CatalogKind>(object, "kind", record, kKindNames);
  result.label = requiredText(object, "label", record);
  result.position = requiredInt(object, "position", record);
  result.grade = optionalInt(object, "grade", record);
  result.term = optionalInt(object, "term", record);
  // A node without "children" becomes a leaf with an empty list.
  result.children = nodes(member(object, "children"));
  return result;
}

ChildProfile child(const Json& object) {
  constexpr std::string_view record = "ChildProfile";
  requireObject(object, record);
  ChildProfile result;
  result.id = requiredText(object, "id", record);
  result.nickname = requiredText(object, "nickname", record);
  result.grade = requiredInt(object, "grade", record);
  result.term = requiredInt(object, "term", record);
  return result;
}

SchoolSession session(const Json& object, const std::optional<QString>& token) {
  constexpr std::string_view record = "SchoolSession";
  requireObject(object, record);
  SchoolSession result;
  // What counts is whether a token was passed, not what it holds: even an empty one keeps the
  // object's "token" from being read.
  result.token = token ? *token : requiredText(object, "token", record);
  result.role = requiredEnum<SchoolRole>(object, "role", record, kRoleNames);
  result.subjectId = requiredText(object, "subjectId", record);
  // A profile that is absent or not an object leaves the child unset, but one that is an object
  // must be complete, or child throws and the whole session fails.
  if (const Json& profile = member(object, "child"); profile.is_object()) {
    result.child = child(profile);
  }
  return result;
}

CatalogBook CatalogBook::fromJson(const Json& reply) {
  constexpr std::string_view record = "CatalogBook";
  requireObject(reply, record);
  CatalogBook result;
  result.versionId = textOr(reply, "versionId", record);
  // The qualified name is needed: inside CatalogBook, plain `nodes` means the data member, not the
  // function.
  result.nodes = kivo::nodes(member(reply, "nodes"));
  return result;
}

}  // namespace kivo
