/*
 * Runs single SQL statements on a SQLite database and hands back one value per statement. The
 * query method does the work: it prepares, binds, steps once, copies the first column out and
 * finalizes; the other readers only choose the SQL or unpack the type they expect. Failures in
 * opening, preparing or stepping are thrown as std::runtime_error.
 */
#pragma once

// Direct access to a study.sqlite file beside the store, for setting up and
// inspecting rows the store's own interface cannot reach.

#include <QByteArray>
#include <QFile>
#include <QString>

#include <sqlite3.h>

#include <initializer_list>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace kivo::test {

class StudyFile {
 public:
  // QString binds as text, QByteArray as a blob.
  using Value = std::variant<QString, QByteArray, qint64>;

  explicit StudyFile(const QString& path) {
    if (sqlite3_open(QFile::encodeName(path).constData(), &db_) != SQLITE_OK) {
      throw std::runtime_error("cannot open the study file");
    }
  }
  ~StudyFile() { sqlite3_close(db_); }
  StudyFile(const StudyFile&) = delete;
  StudyFile& operator=(const StudyFile&) = delete;

  // Runs a statement; answers the first row's first column, if any.
  std::optional<Value> query(const char* sql, std::initializer_list<Value> args = {}) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db_, sql, -1, &stmt, nullptr) != SQLITE_OK) {
      throw std::runtime_error(sqlite3_errmsg(db_));
    }
    std::vector<QByteArray> keep;
    int index = 0;
    for (const Value& arg : args) {
      // SQLite numbers parameters from 1, so the first argument binds to index 1.
      ++index;
      if (const auto* text = std::get_if<QString>(&arg)) {
        keep.push_back(text->toUtf8());
        sqlite3_bind_text(stmt, index, keep.back().constData(), -1, SQLITE_TRANSIENT);
      } else if (const auto* blob = std::get_if<QByteArray>(&arg)) {
        sqlite3_bind_blob(stmt, index, blob->constData(), static_cast<int>(blob->size()),
                          SQLITE_TRANSIENT);
      } else {
        sqlite3_bind_int64(stmt, index, std::get<qint64>(arg));
      }
    }
    // One step completes a plain INSERT, UPDATE or DELETE; of a SELECT only the first row is
    // fetched.
    const int rc = sqlite3_step(stmt);
    std::optional<Value> result;
    if (rc == SQLITE_ROW) {
      switch (sqlite3_column_type(stmt, 0)) {
        case SQLITE_INTEGER:
          result = qint64{sqlite3_column_int64(stmt, 0)};
          break;
        case SQLITE_BLOB:
          result = QByteArray(static_cast<const char*>(sqlite3_column_blob(stmt, 0)),
                              sqlite3_column_bytes(stmt, 0));
          break;
        // NULL lands here too: it gives a result holding a null QString, unlike nullopt, which
        // means no row. A REAL comes back as its text.
        default:
          result = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
      }
    }
    // Copied now, because finalizing may change the connection's message.
    const std::string error = sqlite3_errmsg(db_);
    sqlite3_finalize(stmt);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
      throw std::runtime_error(error);
    }
    return result;
  }

  std::optional<QByteArray> data(const QString& owner, const QString& name) {
    const auto value = query("SELECT data FROM cache WHERE owner=? AND name=?", {owner, name});
    // std::get throws std::bad_variant_access when the column is not a blob, so a wrong type is
    // not mistaken for a missing row.
    return value ? std::optional<QByteArray>(std::get<QByteArray>(*value)) : std::nullopt;
  }

  std::optional<qint64> stamp(const QString& owner, const QString& name) {
    const auto value = query("SELECT stamp FROM cache WHERE owner=? AND name=?", {owner, name});
    return value ? std::optional<qint64>(std::get<qint64>(*value)) : std::nullopt;
  }

  qint64 count(const char* sql, std::initializer_list<Value> args = {}) {
    // SQL that yields no row makes value() throw; a plain SELECT COUNT(*) yields one even for an
    // empty table.
    return std::get<qint64>(query(sql, args).value());
  }

 private:
  sqlite3* db_ = nullptr;
};

}  // namespace kivo::test
