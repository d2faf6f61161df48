#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "Fixtures.h"
#include "TempDir.h"
#include "platform/FileCompleteness.h"

namespace fs = std::filesystem;

namespace {

// Another process that holds a file open for writing until it is told to end.
class Writer {
 public:
  explicit Writer(const fs::path& file) {
    pid_ = fork();
    if (pid_ == 0) {
      execl("/bin/sh", "sh", "-c", "exec 3>>\"$0\"; printf started >&3; exec sleep 60",
            file.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    // Wait until the shell has opened the file and written to it.
    for (int i = 0; i < 500 && fs::file_size(file) == 0; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  void Close() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
      pid_ = -1;
    }
  }
  ~Writer() { Close(); }

 private:
  pid_t pid_ = -1;
};

TEST(FileCompleteness, LeaseTellsAClosedFileFromOneBeingWritten) {
  TempDir dir;
  fs::path file = dir / "job.prn";
  WriteFileBytes(file, "");
  Writer writer(file);
  EXPECT_FALSE(platform::IsFileComplete(file.string()));
  writer.Close();
  platform::CompletenessMethod used{};
  EXPECT_TRUE(platform::IsFileComplete(file.string(), &used));
  EXPECT_EQ(used, platform::CompletenessMethod::Lease);
  EXPECT_EQ(ReadFileBytes(file), "started");  // the test changes nothing
}

TEST(FileCompleteness, OnlyWritableRegularFilesAreComplete) {
  TempDir dir;
  WriteFileBytes(dir / "readonly.txt", "x");
  fs::permissions(dir / "readonly.txt", fs::perms::owner_read | fs::perms::group_read);
  fs::create_directory(dir / "folder");
  WriteFileBytes(dir / "target.txt", "secret");
  fs::create_symlink(dir / "target.txt", dir / "link.txt");
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0666), 0);
  for (const char* name : {"readonly.txt", "folder", "link.txt", "fifo", "missing.txt"}) {
    EXPECT_FALSE(platform::IsFileComplete((dir / name).string())) << name;
    EXPECT_FALSE(platform::IsFileCompleteWithoutLease((dir / name).string(), 0)) << name;
  }
  EXPECT_TRUE(platform::IsFileComplete((dir / "target.txt").string()));
}

TEST(FileCompleteness, FallbackWaitsForQuietAndForEveryVisibleWriter) {
  TempDir dir;
  fs::path file = dir / "job.prn";
  WriteFileBytes(file, "");
  {
    Writer writer(file);
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    // Quiet long enough, but another process still holds the file open.
    EXPECT_FALSE(platform::IsFileCompleteWithoutLease(file.string(), 300));
  }
  // Closed, but its last change is newer than the quiet time.
  WriteFileBytes(file, "more");
  EXPECT_FALSE(platform::IsFileCompleteWithoutLease(file.string(), 300));
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  EXPECT_TRUE(platform::IsFileCompleteWithoutLease(file.string(), 300));
}

}  // namespace
