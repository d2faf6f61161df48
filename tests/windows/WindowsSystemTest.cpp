// The Win32 platform layer's processes, rights and held folders against the real system: a child
// in a job object, owner-only access lists read back, a folder held while it is renamed, the
// folder lock between threads.
#include <gtest/gtest.h>
#include <windows.h>

#include <aclapi.h>

#include <filesystem>
#include <future>
#include <string>

#include "HolderProcess.h"
#include "platform/FileTransfer.h"
#include "platform/Files.h"
#include "platform/FolderHandle.h"
#include "platform/FolderRights.h"
#include "platform/LimitedProcess.h"
#include "platform/Lock.h"
#include "platform/NewFile.h"
#include "platform/Text.h"

namespace fs = std::filesystem;

namespace {

// Wine keeps a marker export in its ntdll; Windows has none.
bool UnderWine() {
  return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
}

std::string Utf8(const fs::path& path) {
  return platform::Utf16ToUtf8(path.u16string());
}

class Folder {
 public:
  Folder() {
    path_ = fs::temp_directory_path() /
            ("spoolwatch-system-" + std::to_string(GetCurrentProcessId()) + "-" +
             std::to_string(GetTickCount64()) + "-" + std::to_string(counter_++));
    fs::create_directories(path_);
  }
  ~Folder() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  const fs::path& Path() const { return path_; }

 private:
  static inline int counter_ = 0;
  fs::path path_;
};

std::string Child() {
  return platform::Utf16ToUtf8(std::u16string(
      reinterpret_cast<const char16_t*>(BesideThisProgram(L"limited_child.exe").c_str())));
}

TEST(WindowsLimitedProcess, OutputLinesAndExitCodeComeBack) {
  auto child = platform::LimitedProcess::Start(Child(), {"lines"}, {});
  ASSERT_TRUE(child) << child.error().text;
  EXPECT_EQ((*child)->ReadLine(5000), "one");
  EXPECT_EQ((*child)->ReadLine(5000), "two");
  const platform::ProcessEnd end = (*child)->Wait();
  EXPECT_EQ(end.how, platform::ProcessEnd::How::Exited);
  EXPECT_EQ(end.exitCode, 7);
  EXPECT_TRUE((*child)->OutputEnded());
}

TEST(WindowsLimitedProcess, TimeLimitAndStopEndTheChild) {
  auto overTime = platform::LimitedProcess::Start(Child(), {"sleep", "60"}, {0, 1});
  ASSERT_TRUE(overTime) << overTime.error().text;
  const platform::ProcessEnd late = (*overTime)->Wait();
  EXPECT_EQ(late.how, platform::ProcessEnd::How::OverTime);
  EXPECT_LT(late.seconds, 30);

  auto stopped = platform::LimitedProcess::Start(Child(), {"sleep", "60"}, {});
  ASSERT_TRUE(stopped) << stopped.error().text;
  (*stopped)->Stop();
  EXPECT_EQ((*stopped)->Wait().how, platform::ProcessEnd::How::Stopped);
}

TEST(WindowsLimitedProcess, ChildOverItsMemoryLimitEndsAndIsReported) {
  auto child = platform::LimitedProcess::Start(Child(), {"allocate", "256"}, {64u << 20, 0});
  ASSERT_TRUE(child) << child.error().text;
  const platform::ProcessEnd end = (*child)->Wait();
  if (UnderWine() && end.how == platform::ProcessEnd::How::Exited && end.exitCode == 0)
    GTEST_SKIP() << "Wine keeps a job object's process memory limit without enforcing it";
  EXPECT_EQ(end.how, platform::ProcessEnd::How::Signalled)
      << "exit code " << end.exitCode << ", peak " << end.peakMemoryBytes;
}

// The access list a folder has, entry by entry, and whether it is protected from inheritance.
struct AccessList {
  bool isProtected = false;
  std::vector<std::string> accounts;
  std::vector<std::string> writers;  // the accounts granted the right to write or add files
};

AccessList ReadBack(const fs::path& path) {
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  AccessList list;
  if (GetNamedSecurityInfoW(path.wstring().c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION,
                            nullptr, nullptr, &dacl, nullptr, &descriptor) != ERROR_SUCCESS)
    return list;
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  GetSecurityDescriptorControl(descriptor, &control, &revision);
  list.isProtected = (control & SE_DACL_PROTECTED) != 0;
  for (DWORD i = 0; dacl && i < dacl->AceCount; ++i) {
    void* entry = nullptr;
    if (!GetAce(dacl, i, &entry)) continue;
    auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(entry);
    wchar_t name[256], domain[256];
    DWORD n = 256, d = 256;
    SID_NAME_USE use{};
    if (!LookupAccountSidW(nullptr, &allowed->SidStart, name, &n, domain, &d, &use)) continue;
    list.accounts.push_back(
        platform::Utf16ToUtf8(std::u16string(reinterpret_cast<const char16_t*>(name))));
    ACCESS_MASK mask = allowed->Mask;
    GENERIC_MAPPING mapping{FILE_GENERIC_READ, FILE_GENERIC_WRITE, FILE_GENERIC_EXECUTE,
                            FILE_ALL_ACCESS};
    MapGenericMask(&mask, &mapping);
    if (mask & (FILE_WRITE_DATA | FILE_APPEND_DATA)) list.writers.push_back(list.accounts.back());
  }
  LocalFree(descriptor);
  return list;
}

// Adds an entry that lets everyone write, as a folder shared by mistake would have.
void GrantEveryoneWrite(const fs::path& path) {
  EXPLICIT_ACCESSW everyone{};
  everyone.grfAccessPermissions = GENERIC_WRITE;
  everyone.grfAccessMode = GRANT_ACCESS;
  everyone.Trustee.TrusteeForm = TRUSTEE_IS_NAME;
  everyone.Trustee.ptstrName = const_cast<wchar_t*>(L"Everyone");
  PACL old = nullptr, updated = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  ASSERT_EQ(GetNamedSecurityInfoW(path.wstring().c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION,
                                  nullptr, nullptr, &old, nullptr, &descriptor),
            ERROR_SUCCESS);
  ASSERT_EQ(SetEntriesInAclW(1, &everyone, old, &updated), ERROR_SUCCESS);
  std::wstring wide = path.wstring();
  EXPECT_EQ(SetNamedSecurityInfoW(wide.data(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                                  nullptr, updated, nullptr),
            ERROR_SUCCESS);
  LocalFree(updated);
  LocalFree(descriptor);
}

TEST(WindowsFolderRights, OwnerOnlyFolderHasAProtectedListOfTheTrustedAlone) {
  Folder top;
  const fs::path own = top.Path() / "own";
  ASSERT_TRUE(platform::MakeFolderIfMissing(Utf8(own), platform::FolderAccess::OwnerOnly));
  // Only the user, the system and the administrators may write. (Wine keeps a folder's rights as
  // its owner's, group's and others' mode bits, and reads the list back from them: neither the
  // protection nor the administrators' entry survive there.)
  const AccessList list = ReadBack(own);
  wchar_t user[256];
  DWORD userSize = 256;
  ASSERT_TRUE(GetUserNameW(user, &userSize));
  const std::string self =
      platform::Utf16ToUtf8(std::u16string(reinterpret_cast<const char16_t*>(user)));
  ASSERT_FALSE(list.writers.empty());
  for (const std::string& writer : list.writers)
    EXPECT_TRUE(writer == self || writer == "SYSTEM" || writer == "Administrators") << writer;
  if (!UnderWine()) {
    EXPECT_TRUE(list.isProtected) << "nothing inherited from the folder above";
    EXPECT_EQ(list.accounts, (std::vector<std::string>{self, "SYSTEM", "Administrators"}));
  }
  const platform::Result<void> priv = platform::CheckPrivateFolder(Utf8(own));
  EXPECT_TRUE(priv) << priv.error().text;

  GrantEveryoneWrite(own);
  const platform::Result<void> shared = platform::CheckPrivateFolder(Utf8(own));
  ASSERT_FALSE(shared);
  EXPECT_EQ(shared.error().code, platform::ErrorCode::Untrusted);
  EXPECT_NE(shared.error().text.find("Everyone"), std::string::npos) << shared.error().text;
  // Made again as the program's own: closed again.
  ASSERT_TRUE(platform::MakeFolderIfMissing(Utf8(own), platform::FolderAccess::OwnerOnly));
  EXPECT_TRUE(platform::CheckPrivateFolder(Utf8(own)));
}

TEST(WindowsFolderRights, OwnerOnlyCopyIsTheProgramsAlone) {
  Folder top;
  const fs::path from = top.Path() / "from.txt";
  const fs::path to = top.Path() / "to.txt";
  ASSERT_TRUE(platform::WriteFileReplacing(Utf8(from), "content", 7));
  ASSERT_TRUE(platform::CopyToNewFile(Utf8(from), Utf8(to), platform::Durability::Scratch,
                                      platform::CopyAccess::OwnerOnly));
  EXPECT_EQ(platform::ReadWholeFile(Utf8(to)).value_or(""), "content");
  for (const std::string& writer : ReadBack(to).writers) {
    EXPECT_NE(writer, "Everyone");
  }
  if (!UnderWine()) {
    EXPECT_TRUE(ReadBack(to).isProtected);
  }
  // No temporary file stays beside it.
  int entries = 0;
  for (const auto& entry : fs::directory_iterator(top.Path())) {
    (void)entry;
    ++entries;
  }
  EXPECT_EQ(entries, 2);
}

TEST(WindowsFolderHandle, HeldFolderIsNeitherRenamedAwayNorReplacedUnderIt) {
  Folder top;
  const fs::path held = top.Path() / "held";
  fs::create_directories(held);
  ASSERT_TRUE(platform::WriteFileReplacing(Utf8(held / "job.txt"), "job", 3));
  auto handle = platform::FolderHandle::Open(Utf8(held));
  ASSERT_TRUE(handle) << handle.error().text;
  ASSERT_TRUE(handle->Holds("job.txt"));

  const fs::path moved = top.Path() / "moved";
  if (!MoveFileExW(held.wstring().c_str(), moved.wstring().c_str(), 0)) {
    // Windows: the handle keeps the folder in its place.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    EXPECT_TRUE(handle->Holds("job.txt"));
    return;
  }
  // Renamed after all (Wine does not apply the sharing rule to a folder's rename): a folder put
  // in its old place is not the held one, and the names still land in the folder held.
  fs::create_directories(held);
  ASSERT_TRUE(platform::WriteFileReplacing(Utf8(held / "planted.txt"), "x", 1));
  EXPECT_TRUE(handle->Holds("job.txt"));
  EXPECT_FALSE(handle->Holds("planted.txt"));
  ASSERT_TRUE(handle->Remove("job.txt"));
  EXPECT_FALSE(fs::exists(moved / "job.txt"));
  EXPECT_TRUE(fs::exists(held / "planted.txt"));
}

TEST(WindowsLock, FolderLockKeepsOutAnotherHolderUntilReleased) {
  Folder top;
  auto first = platform::Lock::OnFolder(Utf8(top.Path()), 0);
  ASSERT_TRUE(first && *first) << (first ? "" : first.error().text);
  // A mutex admits its own thread again: the other holder is another thread.
  const auto tryLock = [&top] {
    return std::async(std::launch::async,
                      [&top] {
                        auto lock = platform::Lock::OnFolder(Utf8(top.Path()), 0);
                        return lock ? std::string("locked") : lock.error().text;
                      })
        .get();
  };
  EXPECT_NE(tryLock().find("locked for more than"), std::string::npos);
  first->reset();
  EXPECT_EQ(tryLock(), "locked");
}

}  // namespace
