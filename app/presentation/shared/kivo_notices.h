#pragma once

// The texts a student sees for a failure, and the snack bar that shows them
// over the page a screen belongs to.

#include <QObject>
#include <QString>

#include <exception>

namespace kivo {

// "暂时无法完成，请稍后重试。", the text for any failure that is not a SchoolException.
QString genericErrorText();

// The text a student sees for a failure: a SchoolException's message as it
// stands, the generic text for anything else.
QString errorText(const std::exception& failure);
QString errorText(const std::exception_ptr& failure);

// Shows `errorText(failure)` in a floating snack bar over the page that
// `screen` belongs to (the page item itself, or an object owned by it such as
// the page's state object). Nothing happens when no shown page is found.
void showSchoolError(QObject* screen, const std::exception& failure);
void showSchoolError(QObject* screen, const std::exception_ptr& failure);
void showSnackBar(QObject* screen, const QString& text);

}  // namespace kivo
