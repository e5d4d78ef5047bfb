#pragma once

#include <QCoro/QCoroTask>

namespace kivo {

// Starts `task` without waiting for it. A failure that reaches this point is
// a programming error the screen passes on: it is reported on the error
// channel of the message log, as an uncaught error would be.
void runDetached(QCoro::Task<void> task);

}  // namespace kivo
