// Any reply body, at a success and at a failure status, read as the
// service's envelope: an object, a DecodingException or a FormatError. The
// envelope's "data" then goes through every reader of replies (session,
// child profile, catalogue nodes and book, lesson bundle and its parts,
// answer result): each gives a value or a FormatError, never a crash and no
// other exception.

#include "data/kivo_api.h"
#include "domain/errors.h"
#include "domain/learning.h"
#include "domain/school.h"

#include <cstdint>
#include <cstdlib>

namespace {

using kivo::Json;

template <typename Read>
void readOrRefuse(Read read) {
  try {
    read();
  } catch (const kivo::FormatError&) {
  }
}

void readEveryWay(const Json& data) {
  readOrRefuse([&] { kivo::session(data); });
  readOrRefuse([&] { kivo::session(data, QStringLiteral("token")); });
  readOrRefuse([&] { kivo::child(data); });
  readOrRefuse([&] { kivo::nodes(data.value("nodes", Json())); });
  readOrRefuse([&] { kivo::CatalogBook::fromJson(data); });
  readOrRefuse([&] { kivo::LessonBundle::fromJson(data); });
  readOrRefuse([&] { kivo::StudyKnowledge::fromJson(data); });
  readOrRefuse([&] { kivo::LearningQuestion::fromJson(data); });
  readOrRefuse([&] { kivo::StudyAnswer::fromJson(data); });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const QString body = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
  for (const int status : {200, 503}) {
    try {
      const Json envelope = kivo::KivoApi::envelope(body, status);
      if (!envelope.is_object()) {
        std::abort();
      }
      const auto found = envelope.find("data");
      readEveryWay(found != envelope.end() && found->is_object() ? *found : Json::object());
    } catch (const kivo::DecodingException&) {
    } catch (const kivo::FormatError&) {
    }
  }
  return 0;
}
