#include "single_instance.h"

#include "common/instance_claim.h"
#include "win32_window.h"

namespace kivo::shell {

namespace {

// Posts the activation message to the running program's main window; false
// when there is none (yet, or any more).
bool AskToActivate() {
  const HWND window = FindWindowW(Win32Window::WindowClassName(), nullptr);
  if (!window) return false;
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  // The user started this process, so it may hand the foreground on.
  AllowSetForegroundWindow(process);
  return PostMessageW(window, SingleInstance::ActivationMessage(), 0, 0) != FALSE;
}

}  // namespace

SingleInstance::~SingleInstance() {
  if (!mutex_) return;
  ReleaseMutex(mutex_);
  CloseHandle(mutex_);
}

std::wstring SingleInstance::DefaultName() {
  std::wstring name = L"Local\\cn.yaohe.kivo_school.instance";
  wchar_t user[257] = {};
  DWORD size = 257;
  if (GetUserNameW(user, &size)) name += L'.' + std::wstring(user);
  return name;
}

std::unique_ptr<SingleInstance> SingleInstance::Claim(const std::wstring& name) {
  const HANDLE mutex = CreateMutexW(nullptr, FALSE, name.c_str());
  // No mutex to hold (another account's of the same name): better one more
  // window than none.
  if (!mutex) return std::unique_ptr<SingleInstance>(new SingleInstance(nullptr));
  const InstanceClaim claimed = claimInstance(
      [mutex] {
        // WAIT_ABANDONED: its owner ended without letting go, and it is ours now.
        const DWORD waited = WaitForSingleObject(mutex, 0);
        return waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED;
      },
      [] { return AskToActivate(); });
  if (claimed == InstanceClaim::secondary) {
    CloseHandle(mutex);
    return nullptr;
  }
  return std::unique_ptr<SingleInstance>(new SingleInstance(mutex));
}

UINT SingleInstance::ActivationMessage() {
  static const UINT message = RegisterWindowMessageW(L"cn.yaohe.kivo_school.activate");
  return message;
}

void SingleInstance::BringToFront(HWND window) {
  if (!IsWindowVisible(window)) return;
  if (IsIconic(window)) ShowWindow(window, SW_RESTORE);
  SetForegroundWindow(window);
}

}  // namespace kivo::shell
