/*
 * Checks how school data is read from JSON: enumeration names, catalog trees, child profiles,
 * sessions and catalog books. Most slots come in pairs, where a _data slot fills the table and its
 * partner parses each row's text, passes it to the reader and compares fields or expects
 * FormatError. Trees and lists of JSON values are first flattened to short strings by the helpers
 * at the top, so one comparison covers content and order together. The failure tables pin down
 * which faults must be reported, and the success tables which oddities are tolerated.
 */
#include "domain/errors.h"
#include "domain/json.h"
#include "domain/school.h"

#include <QTest>

using kivo::Json;
using namespace Qt::Literals::StringLiterals;

namespace {

// Takes the length from the byte array, so no terminator is searched for. Rows must hold
// well-formed JSON, because the failure tests are about the readers and not about the parser.
Json parse(const QByteArray& text) {
  return Json::parse(text.constData(), text.constData() + text.size());
}

// "a(a1,a2),b": ids in the order read, children in brackets.
QString outline(const std::vector<kivo::CatalogNode>& nodes) {
  QStringList parts;
  for (const kivo::CatalogNode& node : nodes) {
    // Recurses depth first and keeps the order of the vector. A leaf gets no brackets, so a node
    // without children prints as its id alone.
    parts << (node.children.empty() ? node.id : node.id + u'(' + outline(node.children) + u')');
  }
  return parts.join(u',');
}

// Joins the compact text of each value with a bar. An empty list gives an empty string, which is
// what the rows without objects expect.
QString dumped(const std::vector<Json>& values) {
  QStringList parts;
  for (const Json& value : values) parts << kivo::toQString(value.dump());
  return parts.join(u'|');
}

}  // namespace

class TestSchool : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void enumerationNames() {
    QCOMPARE(kivo::name(kivo::SchoolRole::parent), u"parent"_s);
    QCOMPARE(kivo::schoolRoleFromName(u"student"), kivo::SchoolRole::student);
    QCOMPARE(kivo::name(kivo::Subject::chinese), u"chinese"_s);
    QCOMPARE(kivo::subjectFromName(u"math"), kivo::Subject::math);
    QCOMPARE(kivo::label(kivo::Subject::math), u"数学"_s);
    QCOMPARE(kivo::label(kivo::Subject::chinese), u"语文"_s);
    const QStringList kinds{u"grade"_s, u"term"_s, u"unit"_s, u"lesson"_s, u"knowledge"_s};
    // Casting 0 to 4 ties each enumerator's number to its place in the list, so reordering
    // CatalogKind breaks this test even when the names still convert both ways.
    for (int i = 0; i < kinds.size(); ++i) {
      const auto kind = static_cast<kivo::CatalogKind>(i);
      QCOMPARE(kivo::name(kind), kinds[i]);
      QCOMPARE(kivo::catalogKindFromName(kinds[i]), kind);
    }
    // Names match by exact case: "student" is read above, "Student" is refused.
    QVERIFY_THROWS_EXCEPTION(kivo::FormatError, kivo::schoolRoleFromName(u"Student"));
    QVERIFY_THROWS_EXCEPTION(kivo::FormatError, kivo::subjectFromName(u"english"));
    QVERIFY_THROWS_EXCEPTION(kivo::FormatError, kivo::catalogKindFromName(u""));
  }

  void gradeLabel_data() {
    QTest::addColumn<int>("grade");
    QTest::addColumn<QString>("label");
    QTest::newRow("1") << 1 << u"一年级"_s;
    QTest::newRow("2") << 2 << u"二年级"_s;
    QTest::newRow("3") << 3 << u"三年级"_s;
  }
  void gradeLabel() {
    QFETCH(int, grade);
    QFETCH(QString, label);
    // The extra parentheses keep the commas inside the braces from being taken as separators of
    // macro arguments.
    QCOMPARE((kivo::ChildProfile{u"c"_s, u"n"_s, grade, 1}.gradeLabel()), label);
  }

  void objects_data() {
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("objects");
    QTest::addColumn<bool>("fails");
    // Null counts as an empty list, while an object, a text or a number in its place is an error.
    QTest::newRow("null") << QByteArray("null") << QString() << false;
    QTest::newRow("empty list") << QByteArray("[]") << QString() << false;
    // Only direct elements count. The object inside the nested list [{"b":0}] is not lifted out,
    // so two of the six elements remain, in their original order.
    QTest::newRow("other elements skipped")
        << QByteArray(R"([{"a":1}, 3, null, "x", [{"b":0}], {"a":2}])") << u"{\"a\":1}|{\"a\":2}"_s
        << false;
    QTest::newRow("object") << QByteArray(R"({"a":1})") << QString() << true;
    QTest::newRow("text") << QByteArray(R"("x")") << QString() << true;
    QTest::newRow("number") << QByteArray("5") << QString() << true;
  }
  void objects() {
    QFETCH(QByteArray, json);
    QFETCH(QString, objects);
    QFETCH(bool, fails);
    // In failing rows the objects column is just a filler and is not compared.
    if (fails) {
      QVERIFY_THROWS_EXCEPTION(kivo::FormatError, kivo::objects(parse(json)));
    } else {
      QCOMPARE(dumped(kivo::objects(parse(json))), objects);
    }
  }

  // The input is out of order on three levels and has non-objects on two of them. At the top,
  // positions 3, 1, 2 for c, a, b become a, b, c; below a, a3 moves behind a1 and a2; below a3,
  // a3y at 1 comes before a3z at 2.
  void nodesSkipNonObjectsAndSortEveryLevel() {
    const Json list = parse(R"([
      {"id":"c","kind":"grade","label":"C","position":3},
      3, null,
      {"id":"a","kind":"grade","label":"A","position":1,"children":[
        {"id":"a3","kind":"term","label":"","position":3,"children":[
          {"id":"a3z","kind":"unit","label":"","position":2},
          "skip",
          {"id":"a3y","kind":"unit","label":"","position":1}]},
        {"id":"a1","kind":"term","label":"","position":1},
        {"id":"a2","kind":"term","label":"","position":2}]},
      {"id":"b","kind":"grade","label":"B","position":2}])");
    QCOMPARE(outline(kivo::nodes(list)), u"a(a1,a2,a3(a3y,a3z)),b,c"_s);
  }

  void nodeFields_data() {
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<int>("grade");  // 0: none
    QTest::addColumn<int>("term");   // 0: none
    QTest::newRow("grade and term") << QByteArray(R"("grade":2,"term":1)") << 2 << 1;
    // The fragment is pasted after a trailing comma, so it can't be empty. An unknown member fills
    // the gap and shows that such members are ignored.
    QTest::newRow("absent") << QByteArray(R"("x":0)") << 0 << 0;
    // For these three members null means the same as leaving them out.
    QTest::newRow("null, children null")
        << QByteArray(R"("grade":null,"term":null,"children":null)") << 0 << 0;
  }
  void nodeFields() {
    QFETCH(QByteArray, json);
    QFETCH(int, grade);
    QFETCH(int, term);
    const kivo::CatalogNode node = kivo::node(
        parse(R"({"id":"L1","kind":"lesson","label":"春天","position":4,)" + json + "}"));
    QCOMPARE(node.id, u"L1"_s);
    QCOMPARE(node.kind, kivo::CatalogKind::lesson);
    QCOMPARE(node.label, u"春天"_s);
    QCOMPARE(node.position, 4);
    QCOMPARE(node.grade.value_or(0), grade);
    // value_or(0) alone could not tell a missing grade from a stored 0, so presence is checked
    // separately. Rows therefore can't use 0 as a real grade or term.
    QCOMPARE(node.grade.has_value(), grade != 0);
    QCOMPARE(node.term.value_or(0), term);
    QCOMPARE(node.term.has_value(), term != 0);
    QVERIFY(node.children.empty());
  }

  void nodeFailures_data() {
    QTest::addColumn<QByteArray>("json");
    QTest::newRow("id missing") << QByteArray(R"({"kind":"unit","label":"","position":1})");
    QTest::newRow("id number") << QByteArray(R"({"id":1,"kind":"unit","label":"","position":1})");
    QTest::newRow("kind unknown") << QByteArray(
        R"({"id":"a","kind":"book","label":"","position":1})");
    // An empty label is accepted, as the other rows show, but null is not.
    QTest::newRow("label null") << QByteArray(
        R"({"id":"a","kind":"unit","label":null,"position":1})");
    QTest::newRow("position missing") << QByteArray(R"({"id":"a","kind":"unit","label":""})");
    // Whole numbers must be written as integers here. 1.0 and 1e0 are refused although their value
    // is 1, unlike in the lenient readers.
    QTest::newRow("position 1.0") << QByteArray(
        R"({"id":"a","kind":"unit","label":"","position":1.0})");
    QTest::newRow("position 1e0") << QByteArray(
        R"({"id":"a","kind":"unit","label":"","position":1e0})");
    // This is a proper integer, 2^32, but too large for int, so it must fail and not wrap to 0.
    QTest::newRow("position beyond int")
        << QByteArray(R"({"id":"a","kind":"unit","label":"","position":4294967296})");
    QTest::newRow("grade 2.0") << QByteArray(
        R"({"id":"a","kind":"unit","label":"","position":1,"grade":2.0})");
    QTest::newRow("term text") << QByteArray(
        R"({"id":"a","kind":"unit","label":"","position":1,"term":"1"})");
    QTest::newRow("children text")
        << QByteArray(R"({"id":"a","kind":"unit","label":"","position":1,"children":"x"})");
    QTest::newRow("children object")
        << QByteArray(R"({"id":"a","kind":"unit","label":"","position":1,"children":{}})");
    // The fault sits two levels down, where c has only an id. It must surface from the outermost
    // call and not merely drop that node.
    QTest::newRow("bad grandchild")
        << QByteArray(R"({"id":"a","kind":"unit","label":"","position":1,"children":[
             {"id":"b","kind":"lesson","label":"","position":1,"children":[{"id":"c"}]}]})");
    QTest::newRow("not an object") << QByteArray(R"(["a"])");
  }
  void nodeFailures() {
    QFETCH(QByteArray, json);
    QVERIFY_THROWS_EXCEPTION(kivo::FormatError, kivo::node(parse(json)));
    // Inside a list, only objects are read: a non-object is skipped instead.
    if (json.startsWith('{')) {
      // One bad object makes the whole list fail. The row holding ["a"] is left out because
      // wrapping it gives a list with one non-object, which reads as empty without an error.
      QVERIFY_THROWS_EXCEPTION(kivo::FormatError, kivo::nodes(parse("[" + json + "]")));
    }
  }

  void childReadAndWritten() {
    const kivo::ChildProfile child =
        kivo::child(parse(R"({"term":2,"grade":3,"nickname":"小明","id":"c1","extra":true})"));
    QCOMPARE(child.id, u"c1"_s);
    QCOMPARE(child.nickname, u"小明"_s);
    QCOMPARE(child.grade, 3);
    QCOMPARE(child.term, 2);
    // Comparing the exact text fixes the member order as well as the values. The input starts with
    // term and ends with extra; the output starts with id and has no extra.
    QCOMPARE(child.toJson().dump(),
             std::string(R"({"id":"c1","nickname":"小明","grade":3,"term":2})"));
  }

  // Grade and term are required for a child, whereas a catalog node may lack either.
  void childFailures_data() {
    QTest::addColumn<QByteArray>("json");
    QTest::newRow("nickname missing") << QByteArray(R"({"id":"c","grade":1,"term":1})");
    QTest::newRow("id null") << QByteArray(R"({"id":null,"nickname":"n","grade":1,"term":1})");
    QTest::newRow("grade 2.0") << QByteArray(R"({"id":"c","nickname":"n","grade":2.0,"term":1})");
    QTest::newRow("term text") << QByteArray(R"({"id":"c","nickname":"n","grade":1,"term":"1"})");
    QTest::newRow("term missing") << QByteArray(R"({"id":"c","nickname":"n","grade":1})");
  }
  void childFailures() {
    QFETCH(QByteArray, json);
    QVERIFY_THROWS_EXCEPTION(kivo::FormatError, kivo::child(parse(json)));
  }

  void session_data() {
    QTest::addColumn<QByteArray>("json");
    // Null and empty differ in this column: a null QString makes the test pass no token at all.
    QTest::addColumn<QString>("givenToken");  // null: none given
    QTest::addColumn<QString>("token");
    QTest::addColumn<kivo::SchoolRole>("role");
    QTest::addColumn<QString>("childId");  // empty: no child
    QTest::newRow("given token wins")
        << QByteArray(R"({"token":"stored","role":"student","subjectId":"s1"})") << u"given"_s
        << u"given"_s << kivo::SchoolRole::student << QString();
    // The number 5 would be an error if it were read, so success proves that a given token keeps
    // the object's own token from being looked at.
    QTest::newRow("given token, object's token not read")
        << QByteArray(R"({"token":5,"role":"parent","subjectId":"s1"})") << u"given"_s << u"given"_s
        << kivo::SchoolRole::parent << QString();
    QTest::newRow("object's token")
        << QByteArray(R"({"token":"stored","role":"student","subjectId":"s1"})") << QString()
        << u"stored"_s << kivo::SchoolRole::student << QString();
    // A child that is not an object is treated as no child and the session still succeeds.
    QTest::newRow("child as text")
        << QByteArray(R"({"token":"t","role":"student","subjectId":"s1","child":"c1"})")
        << QString() << u"t"_s << kivo::SchoolRole::student << QString();
    QTest::newRow("child null")
        << QByteArray(R"({"token":"t","role":"student","subjectId":"s1","child":null})")
        << QString() << u"t"_s << kivo::SchoolRole::student << QString();
    QTest::newRow("child object") << QByteArray(R"({"token":"t","role":"student","subjectId":"s1",
                        "child":{"id":"c1","nickname":"n","grade":1,"term":2}})")
                                  << QString() << u"t"_s << kivo::SchoolRole::student << u"c1"_s;
  }
  void session() {
    QFETCH(QByteArray, json);
    QFETCH(QString, givenToken);
    QFETCH(QString, token);
    QFETCH(kivo::SchoolRole, role);
    QFETCH(QString, childId);
    // Tests isNull and not isEmpty, so a row could still pass an empty token as a given one.
    const std::optional<QString> given =
        givenToken.isNull() ? std::nullopt : std::optional<QString>(givenToken);
    const kivo::SchoolSession session = kivo::session(parse(json), given);
    QCOMPARE(session.token, token);
    QCOMPARE(session.role, role);
    QCOMPARE(session.subjectId, u"s1"_s);
    QCOMPARE(session.child.has_value(), !childId.isEmpty());
    // Guarded because the optional may hold nothing; the line before has already compared presence
    // with the row.
    if (session.child) QCOMPARE(session.child->id, childId);
  }

  void sessionFailures_data() {
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("tokenGiven");
    QTest::newRow("no token at all")
        << QByteArray(R"({"role":"student","subjectId":"s"})") << false;
    QTest::newRow("token number") << QByteArray(R"({"token":1,"role":"student","subjectId":"s"})")
                                  << false;
    // From here on a token is given, so the missing token can't be the cause of the failure and
    // the row's own fault must be.
    QTest::newRow("role unknown") << QByteArray(R"({"role":"teacher","subjectId":"s"})") << true;
    QTest::newRow("role missing") << QByteArray(R"({"subjectId":"s"})") << true;
    QTest::newRow("subjectId number") << QByteArray(R"({"role":"student","subjectId":7})") << true;
    // Once child is an object it is read strictly: grade 2.0 fails the whole session and is not
    // taken as "no child".
    QTest::newRow("bad child object")
        << QByteArray(
               R"({"role":"student","subjectId":"s","child":{"id":"c","nickname":"n","grade":2.0,"term":1}})")
        << true;
  }
  void sessionFailures() {
    QFETCH(QByteArray, json);
    QFETCH(bool, tokenGiven);
    const std::optional<QString> token = tokenGiven ? std::optional<QString>(u"t"_s) : std::nullopt;
    QVERIFY_THROWS_EXCEPTION(kivo::FormatError, kivo::session(parse(json), token));
  }

  void catalogBook_data() {
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("versionId");
    QTest::addColumn<QString>("outline");
    // Absent and null versionId both come out as empty text, and absent nodes as an empty list.
    QTest::newRow("no versionId, no nodes")
        << QByteArray(R"({"subject":"math"})") << u""_s << u""_s;
    QTest::newRow("versionId null")
        << QByteArray(R"({"versionId":null,"nodes":[]})") << u""_s << u""_s;
    // The nodes are listed as g2, g1 and expected as g1, g2, so a book sorts by position like a
    // plain node list.
    QTest::newRow("versionId and nodes") << QByteArray(R"({"versionId":"v7","nodes":[
             {"id":"g2","kind":"grade","label":"二年级","position":2},
             {"id":"g1","kind":"grade","label":"一年级","position":1}]})")
                                         << u"v7"_s << u"g1,g2"_s;
  }
  void catalogBook() {
    QFETCH(QByteArray, json);
    QFETCH(QString, versionId);
    QFETCH(QString, outline);
    const kivo::CatalogBook book = kivo::CatalogBook::fromJson(parse(json));
    QCOMPARE(book.versionId, versionId);
    // The fetched variable outline hides the helper of the same name, hence the leading colons.
    QCOMPARE(::outline(book.nodes), outline);
  }

  void catalogBookFailures_data() {
    QTest::addColumn<QByteArray>("json");
    // The number 7 is not converted to text; only text, null or absence is accepted.
    QTest::newRow("versionId number") << QByteArray(R"({"versionId":7,"nodes":[]})");
    QTest::newRow("nodes object") << QByteArray(R"({"nodes":{}})");
    QTest::newRow("bad node") << QByteArray(
        R"({"nodes":[{"id":"g","kind":"grade","label":"","position":"1"}]})");
    // An empty list is not taken as an empty book, although an object without nodes is.
    QTest::newRow("reply is a list") << QByteArray("[]");
  }
  void catalogBookFailures() {
    QFETCH(QByteArray, json);
    QVERIFY_THROWS_EXCEPTION(kivo::FormatError, kivo::CatalogBook::fromJson(parse(json)));
  }
};

// Runs the slots under a QCoreApplication, without a GUI. The moc output is included below because
// the Q_OBJECT class is defined in this source and not in a header.
QTEST_GUILESS_MAIN(TestSchool)
#include "tst_school.moc"
