/*
 * Builds each entry name from a fixed prefix and the ids it is given, separated by colons, and
 * decides from that same prefix whether an entry expires. The ids go in unchanged, so the same ids
 * give the same name wherever it is built.
 */
#include "data/study_records.h"

namespace kivo::records {

namespace {

using namespace Qt::StringLiterals;

QString joined(QStringView prefix, QStringView first) {
  QString name;
  name.reserve(prefix.size() + 1 + first.size());
  return name.append(prefix).append(u':').append(first);
}

QString joined(QStringView prefix, QStringView first, QStringView second) {
  QString name = joined(prefix, first);
  return name.append(u':').append(second);
}

}  // namespace

QString answer(QStringView attemptId, QStringView questionId) {
  return joined(u"answer", attemptId, questionId);
}

QString round(QStringView mode, QStringView lessonId) { return joined(u"round", mode, lessonId); }

QString selfCheck(QStringView knowledgeId) { return joined(u"self", knowledgeId); }

QString reading(QStringView lessonId) { return joined(u"reading", lessonId); }

QString video(QStringView lessonId) { return joined(u"video", lessonId); }

// The kind becomes the prefix as it stands: "video" with lesson "7" gives "video:7", the name
// video() gives for that lesson.
QString lessonPosition(QStringView kind, QStringView lessonId) { return joined(kind, lessonId); }

QString lessonBundle(QStringView lessonId) { return joined(u"bundle", lessonId); }

// The prefix holds a colon of its own, so the name still starts with "bundle:" and expires()
// covers it.
QString catalogBundle(QStringView subject) { return joined(u"bundle:catalog", subject); }

QString overviewBundle() { return u"bundle:student-overview"_s; }

QString media(QStringView lessonId) { return joined(u"media", lessonId); }

QString videoGuidance() { return u"video-guidance"_s; }

// Must match the prefixes used above, colon included.
bool expires(QStringView entryName) {
  return entryName.startsWith(u"bundle:") || entryName.startsWith(u"media:");
}

}  // namespace kivo::records
