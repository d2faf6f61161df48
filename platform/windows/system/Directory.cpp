/*
 * Lists the regular files of a folder and tells whether a folder holds anything besides "." and
 * "..". Open starts a FindFirstFileW search, and State keeps the search handle and the first
 * result it returns. Next hands out that buffered entry, then fetches more, skipping folders,
 * reparse points and devices. State closes the search when the listing is destroyed. The
 * FolderHandle overload lists the held folder wherever it is now.
 */
#include "platform/Directory.h"

#include "platform/FolderHandle.h"
#include "system/Win32.h"

namespace platform {

struct RegularFileListing::State {
  HANDLE find = INVALID_HANDLE_VALUE;
  WIN32_FIND_DATAW entry{};
  bool pending = true;  // entry holds the first result, not yet handed out
  ~State() {
    if (find != INVALID_HANDLE_VALUE) FindClose(find);
  }
};

namespace {

// A regular file: no folder, no reparse point (link or junction), no device.
bool IsRegular(const WIN32_FIND_DATAW& entry) {
  return (entry.dwFileAttributes &
          (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE)) == 0;
}

// "C:\data" becomes "C:\data\*" and "C:\data\" only gains "*"; an empty folder name leaves the
// bare "*".
std::wstring Pattern(const std::string& folder) {
  std::wstring pattern = win32::Wide(folder);
  if (!pattern.empty() && pattern.back() != L'\\' && pattern.back() != L'/') pattern += L'\\';
  return pattern + L'*';
}

}  // namespace

RegularFileListing::RegularFileListing(std::unique_ptr<State> state) : state_(std::move(state)) {}
RegularFileListing::~RegularFileListing() = default;
RegularFileListing::RegularFileListing(RegularFileListing&&) noexcept = default;
RegularFileListing& RegularFileListing::operator=(RegularFileListing&&) noexcept = default;

Result<RegularFileListing> RegularFileListing::Open(const std::string& folder) {
  auto state = std::make_unique<State>();
  state->find = FindFirstFileW(Pattern(folder).c_str(), &state->entry);
  if (state->find == INVALID_HANDLE_VALUE) {
    // An empty drive root has not even "." to give.
    if (GetLastError() == ERROR_FILE_NOT_FOUND) {
      // No search handle is kept, so the first Next returns false and the listing is simply empty.
      state->pending = false;
      return RegularFileListing(std::move(state));
    }
    return win32::LastError("Listing " + folder);
  }
  return RegularFileListing(std::move(state));
}

// Listed where the held folder is now, as every name of a FolderHandle is taken.
Result<RegularFileListing> RegularFileListing::Open(const FolderHandle& folder) {
  const std::string here = win32::FinalPath(reinterpret_cast<HANDLE>(folder.NativeHandle()));
  if (here.empty()) return win32::LastError("Listing " + folder.Shown());
  return Open(here);
}

bool RegularFileListing::Next(std::string& name) {
  State& s = *state_;
  if (s.find == INVALID_HANDLE_VALUE) return false;
  for (;;) {
    // The first pass uses the entry FindFirstFileW filled in; later passes fetch the next one, and
    // both the end of the listing and a failure end it.
    if (!s.pending && !FindNextFileW(s.find, &s.entry)) return false;
    s.pending = false;
    if (IsRegular(s.entry)) {
      name = win32::Narrow(s.entry.cFileName);
      return true;
    }
  }
}

bool IsFolderEmpty(const std::string& folder) {
  WIN32_FIND_DATAW entry{};
  const HANDLE find = FindFirstFileW(Pattern(folder).c_str(), &entry);
  // A folder that cannot be searched, because it is missing or refused, counts as empty.
  if (find == INVALID_HANDLE_VALUE) return true;
  bool empty = true;
  do {
    const std::wstring name = entry.cFileName;
    if (name != L"." && name != L"..") empty = false;
  } while (empty && FindNextFileW(find, &entry));
  FindClose(find);
  return empty;
}

}  // namespace platform
