// Any reply body, at a success and at a failure status, read as the
// service's envelope: an object, a DecodingException or a FormatError.

#include "data/api_client.h"
#include "domain/errors.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const QString body = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
  for (const int status : {200, 503}) {
    try {
      const kivo::Json envelope = kivo::KivoApi::envelope(body, status);
      if (!envelope.is_object()) {
        std::abort();
      }
    } catch (const kivo::DecodingException&) {
    } catch (const kivo::FormatError&) {
    }
  }
  return 0;
}
