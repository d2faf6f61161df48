#pragma once
// Code loaded into the process at run time. Loading code is a trust decision: only a file that no
// one but its owner can change, owned by the system administrator or by the user the process runs
// as, in a folder that no one else can change either, is loaded.
#include <memory>
#include <string>

#include "platform/Result.h"

namespace platform {

class SharedLibrary {
 public:
  // Any function of the library; cast to its real type before calling.
  using Function = void (*)();

  // Loads the library at path (UTF-8), links resolved. When it is not loaded, the error says why
  // in one line: the file cannot be opened (the system's error), owner or write permissions forbid
  // loading it (ErrorCode::Untrusted), or it is no library the process can load (Damaged).
  static Result<std::unique_ptr<SharedLibrary>> LoadTrusted(const std::string& path);
  ~SharedLibrary();
  SharedLibrary(const SharedLibrary&) = delete;
  SharedLibrary& operator=(const SharedLibrary&) = delete;

  // The exported function of that name, or nullptr.
  Function Find(const std::string& name) const;

 private:
  explicit SharedLibrary(void* handle) : handle_(handle) {}
  void* handle_;
};

}  // namespace platform
