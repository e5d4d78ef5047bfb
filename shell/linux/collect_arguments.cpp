/*
 * Copies the arguments after the program path as raw bytes, using a UTF-8 decoder only to check
 * them.
 */
#include "linux/collect_arguments.h"

#include <QByteArrayView>
#include <QStringDecoder>

namespace kivo::shell {

std::vector<std::string> collectArguments(int argc, const char* const* argv) {
  std::vector<std::string> arguments;
  for (int i = 1; i < argc; ++i) {
    const QByteArrayView bytes(argv[i]);
    // Stateless makes a sequence cut off at the argument's end count as an error too.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The conversion to QString is what runs the decoding, so it must come before hasError().
    [[maybe_unused]] const QString text = decoder(bytes);
    arguments.push_back(decoder.hasError() ? std::string()
                                           : std::string(bytes.data(), bytes.size()));
  }
  return arguments;
}

}  // namespace kivo::shell
