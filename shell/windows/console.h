#pragma once

namespace kivo::shell {

// Started from a terminal, the program writes to that terminal's console.
// Started under a debugger without one, it opens a console of its own so
// its output and the engine's can be read. Otherwise there is no console.
void PrepareConsole();

// Allocates a console and points standard output and standard error at it.
// Does nothing when no console can be allocated.
void CreateAndAttachConsole();

}  // namespace kivo::shell
