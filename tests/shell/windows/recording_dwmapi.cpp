// Stands in for the system's dwmapi.dll beside tst_win_title_bar.exe and
// records which title-bar colour each window asked for.

#include <windows.h>

namespace {

struct Request {
  HWND window;
  DWORD attribute;
  BOOL value;
};

Request requests[64];
int count = 0;

}  // namespace

extern "C" HRESULT WINAPI DwmSetWindowAttribute(HWND window, DWORD attribute, LPCVOID value,
                                                DWORD size) {
  if (!value || size != sizeof(BOOL)) return E_INVALIDARG;
  if (count < 64) requests[count++] = {window, attribute, *static_cast<const BOOL*>(value)};
  return S_OK;
}

// The requests so far: the window, the attribute and the value of the
// index-th one; false past the end.
extern "C" BOOL RecordedAttribute(int index, HWND* window, DWORD* attribute, BOOL* value) {
  if (index < 0 || index >= count) return FALSE;
  *window = requests[index].window;
  *attribute = requests[index].attribute;
  *value = requests[index].value;
  return TRUE;
}
