#pragma once

// The names of the study records and cache entries the study store keeps for
// a student, and the kinds of the events that change them. Every screen, the
// repository and the synchronisation round spell them through these
// functions, so a record written by one is the record another reads: a
// knowledge card's "self:" record written by the card screen is the one a
// change from the service replaces.

#include <QString>
#include <QStringView>

namespace kivo::records {

// Event kinds, as the outbox sends them and the service's changes carry them.
namespace kinds {
inline constexpr char kAnswer[] = "answer";
inline constexpr char kStart[] = "start";  // a practice round begun
inline constexpr char kSelf[] = "self";    // a knowledge card marked understood
inline constexpr char kReading[] = "reading";
inline constexpr char kVideo[] = "video";
}  // namespace kinds

// "answer:<attempt id>:<question id>": the graded answer of one question.
QString answer(QStringView attemptId, QStringView questionId);
// "round:<mode>:<lesson id>": the practice round of a mode begun for a lesson.
QString round(QStringView mode, QStringView lessonId);
// "self:<knowledge id>": a card the student marked understood.
QString selfCheck(QStringView knowledgeId);
// "reading:<lesson id>": the knowledge card the student reached in a lesson.
QString reading(QStringView lessonId);
// "video:<lesson id>": where the student is in a lesson's preview video.
QString video(QStringView lessonId);
// "<kind>:<lesson id>" for the two per-lesson position kinds, reading and video.
QString lessonPosition(QStringView kind, QStringView lessonId);

// Cache entries: copies of the service's replies and media, which expire.
// "bundle:<lesson id>": a lesson's bundle.
QString lessonBundle(QStringView lessonId);
// "bundle:catalog:<subject>": a subject's catalogue.
QString catalogBundle(QStringView subject);
// "bundle:student-overview": the student's overview.
QString overviewBundle();
// "media:<lesson id>": a lesson's preview video.
QString media(QStringView lessonId);
// Entries kept on this device only, never sent to the service.
// "video-guidance": the preview video's first-time guidance was shown.
QString videoGuidance();

// Whether an entry is a cached copy ("bundle:" or "media:") that expires.
bool expires(QStringView entryName);

}  // namespace kivo::records
