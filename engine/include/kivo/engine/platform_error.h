#pragma once

#include "kivo/engine/export.h"

#include <stdexcept>
#include <string>

namespace kivo::engine {

// A platform service failed (secret store unavailable, media not playable).
class KIVO_ENGINE_EXPORT PlatformException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace kivo::engine
