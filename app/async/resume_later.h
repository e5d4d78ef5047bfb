#pragma once

// The one way a hand-written awaiter wakes its waiters: from the event loop,
// never inside the code that released them. A waiter run there could find
// the releaser half-way through its own work (a destructor, a signal, a loop
// over the very list of waiters).

#include <QObject>

#include <coroutine>
#include <vector>

namespace kivo {

// Resumes `waiters` in order once control is back in the event loop of
// `context`'s thread; they stay suspended if `context` goes first. The
// default context is the application object; without one (no event loop at
// all) they resume at once.
void resumeLater(std::vector<std::coroutine_handle<>> waiters, QObject* context = nullptr);
void resumeLater(std::coroutine_handle<> waiter, QObject* context = nullptr);

}  // namespace kivo
