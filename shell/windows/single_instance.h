#pragma once

#include <windows.h>

#include <memory>
#include <string>

namespace kivo::shell {

// One running program per user (the rule of common/instance_claim.h). The
// first start owns a named mutex of the user's session; a later start finds
// it owned, posts the activation message to the running program's main
// window and leaves. The system frees the mutex of a program that crashed,
// and a start that was still trying to reach that program takes it over.
class SingleInstance {
 public:
  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  // The mutex name for the signed-in user.
  static std::wstring DefaultName();

  // Claims the name. Null when another instance holds it: that one has then
  // been asked to come to the front (as far as its window answered).
  static std::unique_ptr<SingleInstance> Claim(const std::wstring& name);

  // The message a later start posts to the main window.
  static UINT ActivationMessage();

  // Restores the window when it is minimised and makes it the foreground
  // window. A window not shown yet is left to show itself.
  static void BringToFront(HWND window);

 private:
  explicit SingleInstance(HANDLE mutex) : mutex_(mutex) {}

  HANDLE mutex_;
};

}  // namespace kivo::shell
