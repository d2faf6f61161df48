#include "FreshFile.h"

#include <windows.h>

#include <atomic>
#include <cstdint>

#include "platform/Files.h"
#include "platform/Text.h"

namespace pdfrender {

namespace {

std::wstring Wide(const std::string& utf8) {
  const std::u16string text = platform::Utf8ToUtf16(utf8);
  return std::wstring(text.begin(), text.end());
}

std::string WithLastError(const std::string& what) {
  return what + ": " + platform::ErrorText(static_cast<int>(GetLastError()));
}

// Six characters that differ from call to call and from process to process.
std::string UniqueEnding() {
  static std::atomic<uint32_t> counter{0};
  const uint64_t mixed = (uint64_t{GetCurrentProcessId()} << 32) ^ GetTickCount64() ^
                         (uint64_t{counter.fetch_add(1)} * 0x9E3779B97F4A7C15ull);
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::string ending = ".";
  for (uint64_t v = mixed, i = 0; i < 6; ++i, v /= 36) ending += kLetters[v % 36];
  return ending;
}

}  // namespace

std::optional<FreshFile> CreateFreshFile(const std::string& path, std::string* error) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string name = path + UniqueEnding();
    // CREATE_NEW never opens what exists, a link included. Readers may open the file while it is
    // written; FILE_SHARE_DELETE lets it be renamed while it is open.
    HANDLE h = CreateFileW(Wide(name).c_str(), GENERIC_READ | GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
      // libtiff's Win32 I/O takes the handle through an int, as it hands it back.
      return FreshFile{static_cast<int>(reinterpret_cast<intptr_t>(h)), name};
    }
    if (GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS) break;
  }
  if (error) *error = WithLastError("cannot create a file beside " + path);
  return std::nullopt;
}

void CloseFreshFile(const FreshFile& file) {
  CloseHandle(reinterpret_cast<HANDLE>(static_cast<intptr_t>(file.descriptor)));
}

bool RenameReplacing(const std::string& from, const std::string& to, std::string* error) {
  if (MoveFileExW(Wide(from).c_str(), Wide(to).c_str(), MOVEFILE_REPLACE_EXISTING)) return true;
  if (error) *error = WithLastError("cannot rename " + from + " to " + to);
  return false;
}

}  // namespace pdfrender
