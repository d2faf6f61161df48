#pragma once
// Code loaded into the process at run time. Loading code is a trust decision: only a file that no
// one but its owner can change, owned by the system administrator or by the user the process runs
// as, in a folder that no one else can change either, is loaded.
#include <memory>
#include <string>

namespace platform {

class SharedLibrary {
 public:
  enum class Refusal {
    None,
    Missing,      // the file cannot be opened
    Untrusted,    // owner or write permissions forbid loading it
    NotLoadable,  // not a library the process can load
  };
  // Any function of the library; cast to its real type before calling.
  using Function = void (*)();

  // Loads the library at path (UTF-8), links resolved. nullptr, the kind of refusal and a one-line
  // reason when it is not loaded.
  static std::unique_ptr<SharedLibrary> LoadTrusted(const std::string& path, Refusal* refusal,
                                                    std::string* reason);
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
