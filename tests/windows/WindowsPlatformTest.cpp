// The Win32 platform layer against real files, folders and a second Win32 process.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "HolderProcess.h"
#include "platform/Clock.h"
#include "platform/Directory.h"
#include "platform/FileCompleteness.h"
#include "platform/FileTransfer.h"
#include "platform/Files.h"
#include "platform/FolderChanges.h"
#include "platform/FolderRights.h"
#include "platform/Lock.h"
#include "platform/SystemInfo.h"
#include "platform/Text.h"

namespace fs = std::filesystem;

namespace {

// A fresh folder of the test's own, removed with everything in it.
class TempFolder {
 public:
  // Joining the process id, the tick count and a per-process counter keeps folders apart even when
  // one process makes two within the same tick. create_directories without an error_code argument
  // throws if the folder cannot be made.
  TempFolder() {
    path_ = fs::temp_directory_path() /
            ("spoolwatch-test-" + std::to_string(GetCurrentProcessId()) + "-" +
             std::to_string(GetTickCount64()) + "-" + std::to_string(counter_++));
    fs::create_directories(path_);
  }
  // The error_code overload keeps remove_all from throwing out of a destructor, for example while
  // a helper process still has a file inside open; whatever stays behind is left in the temp
  // folder.
  ~TempFolder() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  // The UTF-8 path of a name inside.
  std::string operator/(const std::string& name) const {
    // The UTF-8 name is turned into UTF-16 before it joins the path, because fs::path built from a
    // narrow string reads it in the system code page and would garble the non-ASCII names used
    // below. The joined path goes back to UTF-8, the form the platform functions take.
    return platform::Utf16ToUtf8((path_ / fs::path(platform::Utf8ToUtf16(name))).u16string());
  }
  std::string Path() const { return platform::Utf16ToUtf8(path_.u16string()); }

 private:
  // Shared by every TempFolder in the process; only the increment tells apart folders made in the
  // same tick.
  static inline int counter_ = 0;
  fs::path path_;
};

// An ASSERT inside a void helper returns from the helper only, so a failed open or write records
// the failure and the calling test goes on. WriteTruncateCreate replaces earlier content, which
// the identity test relies on when it rewrites a.prn.
void Write(const std::string& path, const std::string& content) {
  auto file = platform::File::Open(path, platform::File::Mode::WriteTruncateCreate);
  ASSERT_TRUE(file) << file.error().text;
  ASSERT_TRUE(file->Write(content.data(), content.size()));
}

// The process id and tick count keep lock names from meeting those of other runs, because a named
// lock is seen by every process on the system.
std::string UniqueName(const char* what) {
  return std::string("spoolwatch-test-") + what + "-" + std::to_string(GetCurrentProcessId()) +
         "-" + std::to_string(GetTickCount64());
}

}  // namespace

TEST(WindowsProcessLock, OneHolderPerNameAcrossProcesses) {
  const std::string name = UniqueName("lock");
  {
    auto own = platform::Lock::Named(name);
    ASSERT_TRUE(own) << own.error().text;
    ASSERT_TRUE(*own) << "a free name is taken";
    auto second = platform::Lock::Named(name);
    ASSERT_TRUE(second);
    EXPECT_FALSE(*second) << "a name held by this process is taken again";
  }
  // The block above has ended, so neither own nor second exists any more. Holding() confirms the
  // helper process has taken the name before this process asks for it again.
  HolderProcess holder(L"mutex", WideOf(name));
  ASSERT_TRUE(holder.Holding());
  auto whileHeld = platform::Lock::Named(name);
  ASSERT_TRUE(whileHeld) << whileHeld.error().text;
  EXPECT_FALSE(*whileHeld) << "the lock is taken while another process holds it";
  // Emptying the result before the holder ends leaves the call below as the only attempt after the
  // name has been freed.
  whileHeld = std::unique_ptr<platform::Lock>();
  // However the holder ends, the system frees the name.
  holder.End();
  auto after = platform::Lock::Named(name);
  ASSERT_TRUE(after) << after.error().text;
  EXPECT_TRUE(*after) << "the lock stays taken after its holder ended";
}

TEST(WindowsFileCompleteness, ExclusiveOpenRefusesWhileAnotherProcessWrites) {
  TempFolder folder;
  const std::string path = folder / "job.prn";
  HolderProcess writer(L"write", WideOf(path));
  ASSERT_TRUE(writer.Holding());
  // Starting from Lease means the check below can only pass if IsFileComplete itself wrote
  // ExclusiveOpen into used.
  platform::CompletenessMethod used = platform::CompletenessMethod::Lease;
  EXPECT_FALSE(platform::IsFileComplete(path, &used)) << "a file still being written is taken";
  EXPECT_EQ(used, platform::CompletenessMethod::ExclusiveOpen);
  EXPECT_FALSE(platform::IsReadOnlyFile(path)) << "a file being written counts as read-only";
  // The writer had written "partial" and kept the file open. Once it has ended, the same path
  // passes and its content is whole.
  writer.End();
  EXPECT_TRUE(platform::IsFileComplete(path)) << "a file its writer closed is not complete";
  EXPECT_EQ(platform::ReadWholeFile(path).value_or("?"), "partial");
}

TEST(WindowsFileCompleteness, ReadOnlyFilesAndFoldersAreNeverComplete) {
  TempFolder folder;
  const std::string readOnly = folder / "readonly.prn";
  Write(readOnly, "data");
  ASSERT_TRUE(SetFileAttributesW(WideOf(readOnly).c_str(), FILE_ATTRIBUTE_READONLY));
  EXPECT_FALSE(platform::IsFileComplete(readOnly));
  EXPECT_TRUE(platform::IsReadOnlyFile(readOnly));
  SetFileAttributesW(WideOf(readOnly).c_str(), FILE_ATTRIBUTE_NORMAL);

  // A wide path, because folder / "sub" is UTF-8 and a narrow fs::path would read it in the code
  // page.
  fs::create_directory(fs::path(WideOf(folder / "sub")));
  EXPECT_FALSE(platform::IsFileComplete(folder / "sub"));
  EXPECT_FALSE(platform::IsReadOnlyFile(folder / "sub"));
  // A path that does not exist is never complete either.
  EXPECT_FALSE(platform::IsFileComplete(folder / "missing.prn"));
}

TEST(WindowsFileIdentity, NamesTheFileAndChangesWithItsContent) {
  TempFolder folder;
  const std::string a = folder / "a.prn";
  const std::string b = folder / "b.prn";
  Write(a, "same");
  Write(b, "same");
  // a and b hold equal bytes, so any difference between their identities has to come from the
  // files themselves and not from their content.
  const auto first = platform::IdentityOf(a);
  ASSERT_TRUE(first);
  EXPECT_EQ(platform::IdentityOf(a), first) << "the identity of an untouched file changed";
  EXPECT_NE(platform::IdentityOf(b), first) << "two files of equal content look like one";
  EXPECT_EQ(first->size, 4);
  const std::string stateBefore = platform::FileStateText(a);
  EXPECT_FALSE(stateBefore.empty());

  Write(a, "longer content");
  const auto rewritten = platform::IdentityOf(a);
  ASSERT_TRUE(rewritten);
  // The rewrite keeps the file and its inode. The size goes from 4 ("same") to 14 ("longer
  // content"), so the whole identity still differs.
  EXPECT_EQ(rewritten->inode, first->inode);
  EXPECT_NE(rewritten, first) << "a rewritten file keeps its identity";
  EXPECT_NE(platform::FileStateText(a), stateBefore);

  // Moved over another file, it is still the same file under the other name.
  ASSERT_TRUE(platform::MoveFileReplacing(a, b));
  // After the move, b carries a's rewritten identity, and a gives an empty identity and an empty
  // state text.
  EXPECT_EQ(platform::IdentityOf(b), rewritten);
  EXPECT_FALSE(platform::IdentityOf(a));
  EXPECT_EQ(platform::FileStateText(a), "");
}

TEST(WindowsFiles, RenameNeverReplacesAndRemoveReportsMissingFiles) {
  TempFolder folder;
  Write(folder / "from.prn", "from");
  Write(folder / "to.prn", "to");
  const auto renamed = platform::RenameNoReplace(folder / "from.prn", folder / "to.prn");
  ASSERT_FALSE(renamed);
  EXPECT_EQ(renamed.error().code, platform::ErrorCode::Exists);
  // The refused rename leaves the target's content untouched.
  EXPECT_EQ(platform::ReadWholeFile(folder / "to.prn").value_or("?"), "to");

  ASSERT_TRUE(platform::RemoveFile(folder / "from.prn"));
  // Removing the same file a second time fails as NotFound. That error counts as permanent and its
  // text names the file.
  const auto again = platform::RemoveFile(folder / "from.prn");
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().code, platform::ErrorCode::NotFound);
  EXPECT_TRUE(again.error().Permanent());
  EXPECT_NE(again.error().text.find("from.prn"), std::string::npos) << again.error().text;
  // The runtime's opens report the system's error as the W calls do.
  const auto opened = platform::File::Open(folder / "from.prn", platform::File::Mode::Read);
  ASSERT_FALSE(opened);
  EXPECT_EQ(opened.error().code, platform::ErrorCode::NotFound) << opened.error().text;
  EXPECT_EQ(opened.error().systemCode, ERROR_FILE_NOT_FOUND);
}

TEST(WindowsFiles, ReplacingWriteAndAppendKeepWholeContent) {
  TempFolder folder;
  const std::string path = folder / "Spoolwatch.ini";
  const std::string first = "[General]\r\nA=1\r\n";
  // The file is 16 bytes after each replacing write and 21 after the append of "B=3\r\n". A read
  // limit of 4 is therefore refused as TooLarge.
  ASSERT_TRUE(platform::WriteFileReplacing(path, first.data(), first.size()));
  const std::string second = "[General]\r\nA=2\r\n";
  ASSERT_TRUE(platform::WriteFileReplacing(path, second.data(), second.size()));
  EXPECT_EQ(platform::ReadWholeFile(path).value_or("?"), second);
  // A folder that does not exist counts as empty.
  EXPECT_TRUE(platform::IsFolderEmpty(folder / "nothing-here"));
  {
    auto log = platform::File::Open(path, platform::File::Mode::AppendCreate);
    ASSERT_TRUE(log);
    ASSERT_TRUE(log->AppendWhole("B=3\r\n", 5));
  }
  EXPECT_EQ(platform::ReadWholeFile(path).value_or("?"), second + "B=3\r\n");
  const auto limited = platform::ReadWholeFile(path, 4);
  ASSERT_FALSE(limited);
  EXPECT_EQ(limited.error().code, platform::ErrorCode::TooLarge);

  auto file = platform::File::Open(path, platform::File::Mode::Read);
  ASSERT_TRUE(file);
  // One zero byte more than is read, so std::string stops after the 4 bytes read from offset 1,
  // "Gene".
  char middle[5] = {};
  ASSERT_EQ(file->ReadAt(middle, 4, 1).value_or(0), 4u);
  EXPECT_EQ(std::string(middle), "Gene");
  char start[2] = {};
  ASSERT_EQ(file->Read(start, 1).value_or(0), 1u);
  EXPECT_EQ(start[0], '[') << "ReadAt moved the file's position";
  EXPECT_EQ(file->Size().value_or(0), second.size() + 5);
}

TEST(WindowsListing, YieldsRegularFilesOnlyWithTheirUnicodeNames) {
  TempFolder folder;
  EXPECT_TRUE(platform::IsFolderEmpty(folder.Path()));
  // Two non-ASCII names check the conversion, while a hidden name and an empty file check that the
  // listing still yields them. The folder named sub.prn, which is made next, must not appear.
  const std::vector<std::string> files = {"plain.prn",
                                          "\xC3\xBC"
                                          "ber.pdf",
                                          "\xE6\x96\x87\xE4\xBB\xB6.jpg", ".hidden", "empty"};
  for (const std::string& name : files) Write(folder / name, name == "empty" ? "" : "x");
  fs::create_directory(fs::path(WideOf(folder / "sub.prn")));
  EXPECT_FALSE(platform::IsFolderEmpty(folder.Path()));

  auto listing = platform::RegularFileListing::Open(folder.Path());
  ASSERT_TRUE(listing) << listing.error().text;
  std::set<std::string> seen;
  std::string name;
  while (listing->Next(name)) seen.insert(name);
  EXPECT_EQ(seen, std::set<std::string>(files.begin(), files.end()));
  for (const std::string& file : files) EXPECT_TRUE(platform::FileExists(folder / file)) << file;
  EXPECT_FALSE(platform::FileExists(folder / "sub.prn"));
  EXPECT_TRUE(platform::DirectoryExists(folder / "sub.prn"));

  const auto missing = platform::RegularFileListing::Open(folder / "missing");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().code, platform::ErrorCode::NotFound);
}

// Asks pass after pass, as the scanning loop does, until the folder needs listing; false when a
// minute of passes did not show the change (notices arrive from another thread of the system).
bool ListingNeededWithin(platform::FolderChanges& changes, const std::string& folder) {
  // 1200 passes of 50 ms give about a minute before the change counts as missed.
  for (int pass = 0; pass < 1200; ++pass) {
    changes.NewPass();
    if (changes.NeedsListing(folder)) return true;
    Sleep(50);
  }
  return false;
}

// Lists the folder (finding nothing) pass after pass until it needs no listing; false when it
// never came to rest within a minute.
bool RestsWithin(platform::FolderChanges& changes, const std::string& folder) {
  // Each pass starts a listing and records no FoundFiles, just as a listing that found nothing
  // would.
  for (int pass = 0; pass < 1200; ++pass) {
    changes.ListingStarts(folder);
    changes.NewPass();
    if (!changes.NeedsListing(folder)) return true;
    Sleep(50);
  }
  return false;
}

TEST(WindowsFolderChanges, AnIdleEmptyFolderIsListedAgainOnlyAfterAChange) {
  TempFolder folder;
  platform::FolderChanges changes;
  // The first question about a folder always asks for a listing. Only a listing that has started,
  // followed by a new pass, lets it rest.
  EXPECT_TRUE(changes.NeedsListing(folder.Path())) << "a folder never listed is skipped";
  changes.ListingStarts(folder.Path());
  changes.NewPass();
  EXPECT_FALSE(changes.NeedsListing(folder.Path())) << "an unchanged empty folder is listed";

  Write(folder / "new.prn", "x");
  EXPECT_TRUE(ListingNeededWithin(changes, folder.Path())) << "a new file went unnoticed";

  // A listing that found a file is repeated, changes or not (the file may still be there).
  changes.ListingStarts(folder.Path());
  // FoundFiles marks the listing as one that found something, so the next pass lists the folder
  // again with no change needed.
  changes.FoundFiles(folder.Path());
  changes.NewPass();
  EXPECT_TRUE(changes.NeedsListing(folder.Path()));

  // Listed again and found empty, it comes to rest (once the notices of the last writes are in)
  // until something in it changes.
  ASSERT_TRUE(platform::RemoveFile(folder / "new.prn"));
  EXPECT_TRUE(RestsWithin(changes, folder.Path())) << "an unchanged empty folder is listed";
  {
    auto file = platform::File::Open(folder / "late.prn", platform::File::Mode::AppendCreate);
    ASSERT_TRUE(file);
    ASSERT_TRUE(file->Write("more", 4));
  }
  EXPECT_TRUE(ListingNeededWithin(changes, folder.Path()))
      << "a file made after the listing went unnoticed";

  // A folder that has never been listed, here one that does not exist, still asks for a listing.
  EXPECT_TRUE(changes.NeedsListing(folder / "missing")) << "a folder never listed is skipped";
}

TEST(WindowsSystemTimes, ReadingsGrowAndKernelTimeIncludesIdle) {
  platform::SystemTimesReader reader;
  platform::SystemTimes before, after;
  ASSERT_TRUE(reader.Read(before));
  // Some work, so that at least one counter moves.
  volatile uint64_t sink = 0;
  for (uint64_t i = 0; i < 50'000'000; ++i) sink = sink + i;
  Sleep(50);
  ASSERT_TRUE(reader.Read(after));
  // In the system times the kernel figure includes the idle time, so it can never be below it.
  EXPECT_GE(before.kernel, before.idle);
  EXPECT_GE(after.idle, before.idle);
  EXPECT_GE(after.kernel, before.kernel);
  EXPECT_GE(after.user, before.user);
  // Strict growth of the busy time, kernel plus user, where each counter alone only has to be no
  // smaller.
  EXPECT_GT(after.kernel + after.user, before.kernel + before.user);
}

TEST(WindowsErrors, Win32CodesAreClassedAsPermanentOrTransient) {
  using platform::ErrorCode;
  struct Case {
    DWORD systemCode;
    ErrorCode code;
    bool permanent;
  };
  const std::vector<Case> cases = {
      {ERROR_FILE_NOT_FOUND, ErrorCode::NotFound, true},
      {ERROR_PATH_NOT_FOUND, ErrorCode::NotFound, true},
      {ERROR_ACCESS_DENIED, ErrorCode::AccessDenied, true},
      {ERROR_WRITE_PROTECT, ErrorCode::ReadOnlyFileSystem, true},
      {ERROR_FILENAME_EXCED_RANGE, ErrorCode::NameTooLong, true},
      {ERROR_DIRECTORY, ErrorCode::NotAFolder, true},
      {ERROR_DISK_FULL, ErrorCode::NoSpace, false},
      {ERROR_ALREADY_EXISTS, ErrorCode::Exists, false},
      {ERROR_FILE_EXISTS, ErrorCode::Exists, false},
      {ERROR_SHARING_VIOLATION, ErrorCode::Busy, false},
      {ERROR_LOCK_VIOLATION, ErrorCode::Busy, false},
      {ERROR_INVALID_PRINTER_NAME, ErrorCode::PrinterNotFound, false},
      {ERROR_INVALID_FUNCTION, ErrorCode::Other, false},
  };
  for (const Case& c : cases) {
    // Each Win32 code maps to one error class, and a permanent error is one that retrying will not
    // cure. Disk full, existing names, sharing violations, a bad printer name and unknown codes
    // are all transient here.
    const platform::Error e = platform::SystemError(static_cast<int>(c.systemCode));
    EXPECT_EQ(e.code, c.code) << c.systemCode;
    EXPECT_EQ(e.Permanent(), c.permanent) << c.systemCode;
    EXPECT_EQ(e.text, platform::ErrorText(static_cast<int>(c.systemCode)));
    // The system's text, as one line.
    EXPECT_FALSE(e.text.empty()) << c.systemCode;
    // The system's message text ends in CR LF. The class must strip it so that an error fits on
    // one log line.
    EXPECT_EQ(e.text.find_first_of("\r\n"), std::string::npos) << c.systemCode << ": " << e.text;
  }
}

TEST(WindowsClock, DosDateTimesMonthNamesAndTheTimeSeparator) {
  struct Case {
    platform::LocalDateTime time;
    uint32_t date, clock;  // the DOS words, by their fields
  };
  // DOS date word: year minus 1980 in bits 9 to 15, month in 5 to 8, day in 0 to 4. Time word:
  // hour in 11 to 15, minute in 5 to 10, seconds halved in 0 to 4. So 13:45:59 gives 29 in the
  // seconds field, and year 2107 gives 127, the largest the field holds. The date word goes in the
  // upper 16 bits.
  const std::vector<Case> cases = {
      {{1980, 1, 1, 0, 0, 0}, (0u << 9) | (1u << 5) | 1u, 0u},
      {{2024, 2, 29, 13, 45, 59}, (44u << 9) | (2u << 5) | 29u, (13u << 11) | (45u << 5) | 29u},
      {{2107, 12, 31, 23, 59, 58}, (127u << 9) | (12u << 5) | 31u, (23u << 11) | (59u << 5) | 29u},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(static_cast<uint32_t>(platform::PackDosDateTime(c.time)), (c.date << 16) | c.clock)
        << c.time.year << "-" << c.time.month << "-" << c.time.day;
  }
  const platform::LocalDateTime now = platform::Now();
  EXPECT_GE(now.year, 2024);
  EXPECT_TRUE(now.month >= 1 && now.month <= 12 && now.day >= 1 && now.day <= 31);
  EXPECT_TRUE(now.hour <= 23 && now.minute <= 59 && now.second <= 59 && now.millisecond <= 999);

  std::set<std::string> months;
  // A set catches two months that share a name: twelve distinct names are needed, and none may be
  // empty.
  for (int month = 1; month <= 12; ++month) months.insert(platform::AbbreviatedMonthName(month));
  EXPECT_EQ(months.size(), 12u) << "months share a name";
  EXPECT_EQ(months.count(""), 0u);
  // A month outside 1 to 12 gives an empty name.
  EXPECT_EQ(platform::AbbreviatedMonthName(13), "");
  EXPECT_EQ(platform::TimeSeparator().size(), 1u);
}

TEST(WindowsText, ConvertsBetweenUtf8AndUtf16AndTheCodePage) {
  struct Case {
    std::string utf8;
    std::u16string utf16;
  };
  const std::vector<Case> cases = {
      {"", u""},
      {"Spoolwatch", u"Spoolwatch"},
      {"\xC3\xBC"
       "ber",
       u"\u00FCber"},
      {"\xE6\x96\x87", u"\u6587"},
      {"\xF0\x9F\x96\xA8", u"\U0001F5A8"},  // outside the basic plane: a surrogate pair
  };
  for (const Case& c : cases) {
    EXPECT_EQ(platform::Utf8ToUtf16(c.utf8), c.utf16) << c.utf8;
    EXPECT_EQ(platform::Utf16ToUtf8(c.utf16), c.utf8) << c.utf8;
  }
  // ASCII survives every code page; a character the code page lacks becomes "?".
  EXPECT_EQ(platform::Utf16ToCodePage(u"C:\\Spool"), "C:\\Spool");
  EXPECT_EQ(platform::CodePageToUtf16("C:\\Spool"), u"C:\\Spool");
  const UINT codePage = GetACP();
  // On a UTF-8 system code page, and on the two others listed, the character can be written. On
  // any other it has to become "?".
  if (codePage != CP_UTF8 && codePage != 936 && codePage != 950) {
    EXPECT_EQ(platform::Utf16ToCodePage(u"\u6587"), "?") << "code page " << codePage;
  }
}
