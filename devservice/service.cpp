/*
 * Opens the SQLite database that holds the service's lasting state, creates its tables, and builds
 * the in-memory content that the routes read beside it. Construction settles the file's path and
 * mode first and runs the schema last. Later the content can be replaced as a whole by that of
 * another revision; the switch takes no lock itself, so a caller must hold mutex().
 */
#include "service.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

namespace kivo::dev {

namespace {

// The data folder and the database are the owner's alone: a folder the
// service creates is 0700 and the database file 0600 (SQLite gives its
// journal files the database's mode). An existing folder keeps its mode.
std::string databasePath(const std::string& dataDir) {
  namespace fs = std::filesystem;
  if (!fs::exists(dataDir)) {
    fs::create_directories(dataDir);
    // create_directories leaves the mode to the umask, so the new folder is narrowed in a second
    // step. Only the last folder of the path gets 0700; parents created on the way keep their
    // default mode.
    fs::permissions(dataDir, fs::perms::owner_all, fs::perm_options::replace);
  }
  const std::string path = (fs::path(dataDir) / "devservice.sqlite").string();
  // Creating the file before SQLite opens it gives a new database its narrow mode from the start.
  // The fchmod covers a file that was already there, whose mode O_CREAT leaves alone.
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd >= 0) {
    ::fchmod(fd, 0600);
    ::close(fd);
  }
  return path;
}

}  // namespace

// Members are initialised in the order the class declares them. content_ reads settings_, not the
// parameter, which has been moved from by then, so settings_ must stay declared before content_.
Service::Service(const std::string& dataDir, Settings settings, std::string videoFolder,
                 std::string videoFile)
    : db_(databasePath(dataDir)),
      settings_(std::move(settings)),
      content_(Content::build(settings_.catalogRevision)),
      previews_(std::move(videoFolder), std::move(videoFile)) {
  migrate();
}

void Service::setCatalogRevision(int revision) {
  if (revision != settings_.catalogRevision) {
    // Built before the number is stored: if build throws, the old content and its revision still
    // match. References taken from content() earlier may dangle after this assignment.
    content_ = Content::build(revision);
    settings_.catalogRevision = revision;
  }
}

void Service::migrate() {
  // This runs at every start and keeps existing tables as they are, so a column added to a CREATE
  // here does not reach a database that already has the table. AUTOINCREMENT keeps a deleted
  // change's seq from being reused, which sync cursors rely on.
  db_.exec(R"sql(
CREATE TABLE IF NOT EXISTS accounts(
  id TEXT PRIMARY KEY, phone TEXT NOT NULL UNIQUE, role TEXT NOT NULL,
  nickname TEXT, grade INTEGER, term INTEGER,
  points INTEGER NOT NULL DEFAULT 0, created_at INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS sessions(
  token_hash TEXT PRIMARY KEY, account_id TEXT NOT NULL REFERENCES accounts(id),
  created_at INTEGER NOT NULL, expires_at INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS captchas(
  id TEXT PRIMARY KEY, answer TEXT NOT NULL, expires_at INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS challenges(
  id TEXT PRIMARY KEY, phone TEXT NOT NULL, code TEXT NOT NULL,
  expires_at INTEGER NOT NULL, attempts INTEGER NOT NULL DEFAULT 0);
CREATE TABLE IF NOT EXISTS otp_requests(phone TEXT NOT NULL, at INTEGER NOT NULL);
CREATE INDEX IF NOT EXISTS otp_requests_phone ON otp_requests(phone, at);
CREATE TABLE IF NOT EXISTS leases(
  student_id TEXT PRIMARY KEY, holder TEXT NOT NULL, lease_until INTEGER NOT NULL,
  last_beat INTEGER NOT NULL, study_since INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS screen_time(
  student_id TEXT NOT NULL, day TEXT NOT NULL, used_seconds INTEGER NOT NULL,
  PRIMARY KEY(student_id, day));
CREATE TABLE IF NOT EXISTS events(
  student_id TEXT NOT NULL, event_id TEXT NOT NULL, kind TEXT NOT NULL,
  device_id TEXT NOT NULL, received_at INTEGER NOT NULL, status TEXT NOT NULL,
  PRIMARY KEY(student_id, event_id));
CREATE TABLE IF NOT EXISTS deferrals(
  student_id TEXT NOT NULL, event_id TEXT NOT NULL, times INTEGER NOT NULL,
  PRIMARY KEY(student_id, event_id));
CREATE TABLE IF NOT EXISTS changes(
  seq INTEGER PRIMARY KEY AUTOINCREMENT, student_id TEXT NOT NULL, device_id TEXT NOT NULL,
  kind TEXT NOT NULL, payload TEXT NOT NULL, revision INTEGER, result TEXT);
CREATE INDEX IF NOT EXISTS changes_student ON changes(student_id, seq);
CREATE TABLE IF NOT EXISTS positions(
  student_id TEXT NOT NULL, kind TEXT NOT NULL, lesson_id TEXT NOT NULL,
  revision INTEGER NOT NULL, device_id TEXT NOT NULL,
  PRIMARY KEY(student_id, kind, lesson_id));
CREATE TABLE IF NOT EXISTS attempts(
  student_id TEXT NOT NULL, attempt_id TEXT NOT NULL, mode TEXT NOT NULL,
  lesson_id TEXT NOT NULL, question_ids TEXT NOT NULL, day TEXT NOT NULL,
  created_at INTEGER NOT NULL, topic TEXT,
  PRIMARY KEY(student_id, attempt_id));
CREATE TABLE IF NOT EXISTS answers(
  student_id TEXT NOT NULL, attempt_id TEXT NOT NULL, question_id TEXT NOT NULL,
  answer TEXT NOT NULL, correct INTEGER NOT NULL, at INTEGER NOT NULL,
  PRIMARY KEY(student_id, attempt_id, question_id));
CREATE TABLE IF NOT EXISTS solved(
  student_id TEXT NOT NULL, question_id TEXT NOT NULL, PRIMARY KEY(student_id, question_id));
CREATE TABLE IF NOT EXISTS knowledge(
  student_id TEXT NOT NULL, knowledge_id TEXT NOT NULL,
  correct INTEGER NOT NULL DEFAULT 0, errors INTEGER NOT NULL DEFAULT 0,
  streak INTEGER NOT NULL DEFAULT 0, self_done INTEGER NOT NULL DEFAULT 0,
  last_at INTEGER NOT NULL DEFAULT 0,
  PRIMARY KEY(student_id, knowledge_id));
CREATE TABLE IF NOT EXISTS lesson_activity(
  student_id TEXT NOT NULL, lesson_id TEXT NOT NULL, last_study INTEGER NOT NULL,
  last_mode TEXT NOT NULL, PRIMARY KEY(student_id, lesson_id));
CREATE TABLE IF NOT EXISTS study_days(
  student_id TEXT NOT NULL, day TEXT NOT NULL, PRIMARY KEY(student_id, day));
)sql");
}

}  // namespace kivo::dev
