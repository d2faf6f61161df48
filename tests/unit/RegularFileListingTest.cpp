/*
 * Exercises the folder listing and file transfer helpers on real files in a temporary folder.
 * RegularFileListing::Open gives a Result that holds either a listing or an error with a system
 * code; the listing is read by calling Next until it returns false. CopyFileReplacing,
 * MoveFileReplacing and MakeFolderIfMissing return Result<void>. They are checked by the bytes and
 * permissions they leave and by the errno they report on failure. The one test that changes the
 * process-wide umask sets it back at its end.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <future>
#include <set>
#include <string>

#include "Fixtures.h"
#include "TempDir.h"
#include "platform/Directory.h"
#include "platform/FileTransfer.h"

namespace fs = std::filesystem;

namespace {

TEST(RegularFileListing, YieldsRegularFilesOnly) {
  TempDir dir;
  WriteFileBytes(dir / "a.txt", "a");
  WriteFileBytes(dir / "b.pdf", "b");
  WriteFileBytes(dir / ".hidden", "h");
  fs::create_directory(dir / "sub");
  // Symbolic links are left out whether their target is a regular file or not, as the expected set
  // shows.
  fs::create_symlink("/etc/passwd", dir / "link.txt");
  fs::create_symlink(dir / "a.txt", dir / "link-to-file.txt");
  // A FIFO and a bound Unix socket add two more kinds of entries that must not be listed; bind
  // creates the socket's entry at sockPath.
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0666), 0);
  int sock = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::string sockPath = (dir / "sock").string();
  // sun_path must hold the name together with its terminating zero byte, which the memcpy below
  // copies.
  ASSERT_LT(sockPath.size(), sizeof addr.sun_path);
  std::memcpy(addr.sun_path, sockPath.c_str(), sockPath.size() + 1);
  ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);

  auto listing = platform::RegularFileListing::Open(dir.Path().string());
  ASSERT_TRUE(listing);
  // A multiset would reveal a name that is listed twice.
  std::multiset<std::string> names;
  std::string name;
  while (listing->Next(name)) names.insert(name);
  close(sock);
  // .hidden is expected, so names starting with a dot are not skipped.
  EXPECT_EQ(names, (std::multiset<std::string>{".hidden", "a.txt", "b.pdf"}));
}

TEST(RegularFileListing, MissingFolderGivesNoListing) {
  TempDir dir;
  const auto missing = platform::RegularFileListing::Open((dir / "missing").string());
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().systemCode, ENOENT);
  EXPECT_EQ(missing.error().code, platform::ErrorCode::NotFound);
  WriteFileBytes(dir / "file", "x");
  // A path that names a regular file opens no listing either.
  EXPECT_FALSE(platform::RegularFileListing::Open((dir / "file").string()));
}

TEST(FileTransfer, CopyAndMoveReplaceTheDestination) {
  TempDir dir;
  // The length 8 is passed so that the leading zero byte is kept. The destination holds a longer
  // text, so a copy that did not truncate it would leave a tail behind.
  std::string bytes("\x00\x1B\xFF data", 8);
  WriteFileBytes(dir / "in", bytes);
  WriteFileBytes(dir / "copy", "old and longer content");
  ASSERT_TRUE(platform::CopyFileReplacing((dir / "in").string(), (dir / "copy").string()));
  EXPECT_EQ(ReadFileBytes(dir / "copy"), bytes);
  EXPECT_EQ(ReadFileBytes(dir / "in"), bytes);

  WriteFileBytes(dir / "moved", "old");
  // The move also replaces an existing destination and leaves no source behind.
  ASSERT_TRUE(platform::MoveFileReplacing((dir / "in").string(), (dir / "moved").string()));
  EXPECT_EQ(ReadFileBytes(dir / "moved"), bytes);
  EXPECT_FALSE(fs::exists(dir / "in"));

  // The source is gone after the move, so moving it again fails with ENOENT; a copy into a missing
  // chain of folders fails the same way.
  const platform::Result<void> moved =
      platform::MoveFileReplacing((dir / "in").string(), (dir / "x").string());
  ASSERT_FALSE(moved);
  EXPECT_EQ(moved.error().systemCode, ENOENT);
  const platform::Result<void> copied =
      platform::CopyFileReplacing((dir / "moved").string(), (dir / "no" / "such" / "x").string());
  ASSERT_FALSE(copied);
  EXPECT_EQ(copied.error().systemCode, ENOENT);
}

TEST(FileTransfer, MoveAcrossFileSystemsKeepsTheBytes) {
  // /dev/shm is a separate file system from the temporary folder on most machines.
  if (!fs::exists("/dev/shm")) GTEST_SKIP() << "no /dev/shm";
  TempDir dir;
  // The process id keeps the name apart from other runs that share /dev/shm, and the file is
  // removed by hand because it lies outside the TempDir.
  fs::path other = fs::path("/dev/shm") / ("spoolwatch-move-" + std::to_string(getpid()));
  std::string bytes(100000, '\x5A');
  WriteFileBytes(dir / "in", bytes);
  // Even between file systems, the move must deliver all 100000 bytes and remove the source.
  ASSERT_TRUE(platform::MoveFileReplacing((dir / "in").string(), other.string()));
  EXPECT_FALSE(fs::exists(dir / "in"));
  EXPECT_EQ(ReadFileBytes(other), bytes);
  fs::remove(other);
}

TEST(FileTransfer, MakeFolderIfMissing) {
  TempDir dir;
  // A fixed umask: the shared mode follows it.
  const mode_t before = umask(022);
  const auto mode = [](const fs::path& p) {
    return static_cast<unsigned>(fs::status(p).permissions()) & 0777;
  };
  using platform::FolderAccess;
  EXPECT_TRUE(platform::MakeFolderIfMissing((dir / "in").string(), FolderAccess::Shared));
  // With umask 022 a shared folder gets 0777 minus 022, that is 0755, and an owner-only one gets
  // 0700.
  EXPECT_EQ(0755u, mode(dir / "in"));
  EXPECT_TRUE(platform::MakeFolderIfMissing((dir / "Temp").string(), FolderAccess::OwnerOnly));
  EXPECT_EQ(0700u, mode(dir / "Temp"));
  // One made open before is closed to others; a shared one is left as it is.
  fs::create_directory(dir / "Failed");
  fs::permissions(dir / "Failed", fs::perms(0755));
  // An existing folder requested as owner-only has its mode narrowed from 0755 to 0700.
  EXPECT_TRUE(platform::MakeFolderIfMissing((dir / "Failed").string(), FolderAccess::OwnerOnly));
  EXPECT_EQ(0700u, mode(dir / "Failed"));
  EXPECT_TRUE(platform::MakeFolderIfMissing((dir / "in").string(), FolderAccess::Shared));
  EXPECT_EQ(0755u, mode(dir / "in"));
  // Only the last element of the path is made, so a missing parent gives ENOENT.
  const platform::Result<void> made =
      platform::MakeFolderIfMissing((dir / "a" / "b").string(), FolderAccess::Shared);
  ASSERT_FALSE(made);
  EXPECT_EQ(made.error().systemCode, ENOENT);
  umask(before);
}

// The program's copy of a document is its own whatever the source allowed; a move keeps the
// file's bits. A FIFO in a file's place is refused at once instead of blocking the copy until
// someone writes to it.
TEST(FileTransfer, CopiesArePrivateAndNeverWaitForAFifo) {
  TempDir dir;
  WriteFileBytes(dir / "doc.txt", "text");
  fs::permissions(dir / "doc.txt", fs::perms(0644));
  ASSERT_TRUE(platform::CopyFileReplacing((dir / "doc.txt").string(), (dir / "copy").string()));
  // The source is 0644 yet the copy is 0600, while the move below keeps the 0644 of the file it
  // moves.
  EXPECT_EQ(0600u, static_cast<unsigned>(fs::status(dir / "copy").permissions()) & 0777);
  EXPECT_EQ("text", ReadFileBytes(dir / "copy"));
  ASSERT_TRUE(platform::MoveFileReplacing((dir / "doc.txt").string(), (dir / "moved").string()));
  EXPECT_EQ(0644u, static_cast<unsigned>(fs::status(dir / "moved").permissions()) & 0777);

  const fs::path fifo = dir / "swapped.prn";
  ASSERT_EQ(0, mkfifo(fifo.c_str(), 0666));
  // The copy runs on its own thread, so a copy blocked on the FIFO cannot hang the test, and the
  // wait for it is bounded at 10 seconds.
  auto copy = std::async(std::launch::async, [&] {
    return platform::CopyFileReplacing(fifo.string(), (dir / "fifo-copy").string());
  });
  if (copy.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
    // Let the blocked copy go, so that the test ends with its failure.
    const int writer = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    if (writer >= 0) close(writer);
    FAIL() << "the copy waited for a writer of the FIFO";
  }
  const platform::Result<void> refused = copy.get();
  ASSERT_FALSE(refused);
  EXPECT_NE(std::string::npos, refused.error().text.find("not a regular file"))
      << refused.error().text;
  // A refused copy creates no destination file.
  EXPECT_FALSE(fs::exists(dir / "fifo-copy"));
}

}  // namespace
