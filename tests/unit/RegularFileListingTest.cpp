#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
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
  fs::create_symlink("/etc/passwd", dir / "link.txt");
  fs::create_symlink(dir / "a.txt", dir / "link-to-file.txt");
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0666), 0);
  int sock = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::string sockPath = (dir / "sock").string();
  ASSERT_LT(sockPath.size(), sizeof addr.sun_path);
  std::memcpy(addr.sun_path, sockPath.c_str(), sockPath.size() + 1);
  ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);

  auto listing = platform::RegularFileListing::Open(dir.Path().string());
  ASSERT_TRUE(listing);
  std::multiset<std::string> names;
  std::string name;
  while (listing->Next(name)) names.insert(name);
  close(sock);
  EXPECT_EQ(names, (std::multiset<std::string>{".hidden", "a.txt", "b.pdf"}));
}

TEST(RegularFileListing, MissingFolderGivesNoListing) {
  TempDir dir;
  const auto missing = platform::RegularFileListing::Open((dir / "missing").string());
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().systemCode, ENOENT);
  EXPECT_EQ(missing.error().code, platform::ErrorCode::NotFound);
  WriteFileBytes(dir / "file", "x");
  EXPECT_FALSE(platform::RegularFileListing::Open((dir / "file").string()));
}

TEST(FileTransfer, CopyAndMoveReplaceTheDestination) {
  TempDir dir;
  std::string bytes("\x00\x1B\xFF data", 8);
  WriteFileBytes(dir / "in", bytes);
  WriteFileBytes(dir / "copy", "old and longer content");
  ASSERT_TRUE(platform::CopyFileReplacing((dir / "in").string(), (dir / "copy").string()));
  EXPECT_EQ(ReadFileBytes(dir / "copy"), bytes);
  EXPECT_EQ(ReadFileBytes(dir / "in"), bytes);

  WriteFileBytes(dir / "moved", "old");
  ASSERT_TRUE(platform::MoveFileReplacing((dir / "in").string(), (dir / "moved").string()));
  EXPECT_EQ(ReadFileBytes(dir / "moved"), bytes);
  EXPECT_FALSE(fs::exists(dir / "in"));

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
  fs::path other = fs::path("/dev/shm") / ("spoolwatch-move-" + std::to_string(getpid()));
  std::string bytes(100000, '\x5A');
  WriteFileBytes(dir / "in", bytes);
  ASSERT_TRUE(platform::MoveFileReplacing((dir / "in").string(), other.string()));
  EXPECT_FALSE(fs::exists(dir / "in"));
  EXPECT_EQ(ReadFileBytes(other), bytes);
  fs::remove(other);
}

TEST(FileTransfer, MakeFolderIfMissing) {
  TempDir dir;
  EXPECT_TRUE(platform::MakeFolderIfMissing((dir / "Temp").string()));
  EXPECT_TRUE(fs::is_directory(dir / "Temp"));
  EXPECT_TRUE(platform::MakeFolderIfMissing((dir / "Temp").string()));
  const platform::Result<void> made = platform::MakeFolderIfMissing((dir / "a" / "b").string());
  ASSERT_FALSE(made);
  EXPECT_EQ(made.error().systemCode, ENOENT);
}

}  // namespace
