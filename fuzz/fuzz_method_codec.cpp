// Any bytes through the engine's standard method codec: decoding never
// crashes, and what decodes encodes to bytes that decode to the same call or
// result.

#include "kivo/engine/method_codec.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto& codec = kivo::engine::StandardMethodCodec::instance();
  const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
  if (const auto call = codec.decodeMethodCall(bytes)) {
    const auto again = codec.decodeMethodCall(codec.encodeMethodCall(*call));
    if (!again || !(again->method == call->method) ||
        again->arguments.toCbor() != call->arguments.toCbor()) {
      std::abort();
    }
  }
  if (const auto result = codec.decodeResult(bytes)) {
    const auto again = codec.decodeResult(codec.encodeResult(*result));
    if (!again || again->kind() != result->kind() || again->errorCode() != result->errorCode() ||
        again->value().toCbor() != result->value().toCbor()) {
      std::abort();
    }
  }
  return 0;
}
