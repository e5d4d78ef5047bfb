#pragma once

#include <QLoggingCategory>
#include <QString>

namespace kivo::engine::detail {

Q_DECLARE_LOGGING_CATEGORY(channelLog)

// The text of the exception being handled; call only inside a catch block.
QString currentExceptionText();

}  // namespace kivo::engine::detail
