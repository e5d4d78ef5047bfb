#include "console.h"

#include "engine_api.h"

#include <windows.h>

#include <io.h>
#include <cstdio>
#include <iostream>

namespace kivo::shell {

void CreateAndAttachConsole() {
  if (!AllocConsole()) return;
  FILE* unused = nullptr;
  if (freopen_s(&unused, "CONOUT$", "w", stdout) != 0) _dup2(_fileno(stdout), 1);
  if (freopen_s(&unused, "CONOUT$", "w", stderr) != 0) _dup2(_fileno(stdout), 2);
  std::ios::sync_with_stdio();
  // Comes last because the engine can only follow streams that are already reopened.
  ResyncEngineOutputStreams();
}

void PrepareConsole() {
  if (!AttachConsole(ATTACH_PARENT_PROCESS) && IsDebuggerPresent()) CreateAndAttachConsole();
}

}  // namespace kivo::shell
