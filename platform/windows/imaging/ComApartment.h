#pragma once
// COM on the calling thread for as long as the object lives: the imaging component is a COM
// server. A thread that already joined an apartment of the other kind keeps it (COM objects work
// in either); only an initialisation this object made is undone.
#include <objbase.h>

namespace platform::win32 {

class ComApartment {
 public:
  ComApartment() : hr_(CoInitializeEx(nullptr, COINIT_MULTITHREADED)) {}
  ~ComApartment() {
    if (SUCCEEDED(hr_)) CoUninitialize();
  }
  ComApartment(const ComApartment&) = delete;
  ComApartment& operator=(const ComApartment&) = delete;

  bool Usable() const { return SUCCEEDED(hr_) || hr_ == RPC_E_CHANGED_MODE; }
  HRESULT Status() const { return hr_; }

 private:
  HRESULT hr_;
};

}  // namespace platform::win32
