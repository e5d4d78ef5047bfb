#pragma once

#include <QString>

namespace kivo {

// Version-4 UUIDs in their text form ("xxxxxxxx-xxxx-4xxx-yxxx-xxxxxxxxxxxx"),
// for event, attempt and device ids.
class UuidGenerator {
 public:
  virtual ~UuidGenerator() = default;
  virtual QString generate() = 0;
};

class SystemUuidGenerator final : public UuidGenerator {
 public:
  QString generate() override;
};

}  // namespace kivo
