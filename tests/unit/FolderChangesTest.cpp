#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "Fixtures.h"
#include "PrivateMount.h"
#include "TempDir.h"
#include "platform/FolderChanges.h"

namespace fs = std::filesystem;

namespace {

// After a listing that found nothing, a folder is listed again only when something happened in
// it; every kind of arrival counts.
TEST(FolderChanges, AnIdleFolderIsListedAgainOnlyAfterAChange) {
  TempDir dir;
  const fs::path folder = dir / "in";
  fs::create_directory(folder);
  WriteFileBytes(dir / "outside.txt", "x");
  WriteFileBytes(folder / "old.txt", "o");
  const struct {
    const char* name;
    std::function<void()> change;
  } cases[] = {
      {"a file created", [&] { WriteFileBytes(folder / "new.prn", "n"); }},
      {"a file moved in", [&] { fs::rename(dir / "outside.txt", folder / "moved.prn"); }},
      {"a file rewritten", [&] { WriteFileBytes(folder / "old.txt", "changed"); }},
      {"a file's rights changed",
       [&] { fs::permissions(folder / "old.txt", fs::perms::owner_read); }},
      {"the folder replaced",
       [&] {
         fs::rename(folder, dir / "gone");
         fs::create_directory(folder);
       }},
  };
  platform::FolderChanges changes;
  const std::string name = folder.string();
  EXPECT_TRUE(changes.NeedsListing(name));  // never listed
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    changes.ListingStarts(name);
    changes.NewPass();
    EXPECT_FALSE(changes.NeedsListing(name));
    c.change();
    // Within a pass the notifications are taken once, at its start; the next pass sees them.
    EXPECT_FALSE(changes.NeedsListing(name));
    changes.NewPass();
    EXPECT_TRUE(changes.NeedsListing(name));
    changes.NewPass();
    EXPECT_TRUE(changes.NeedsListing(name));  // until it is listed
  }
  // A listing that found a file is repeated: the file may still wait for its turn.
  changes.ListingStarts(name);
  changes.FoundFiles(name);
  EXPECT_TRUE(changes.NeedsListing(name));
  // A change in another watched folder leaves this one alone.
  const std::string other = (dir / "gone").string();
  changes.ListingStarts(name);
  changes.ListingStarts(other);
  WriteFileBytes(dir / "gone" / "late.prn", "l");
  changes.NewPass();
  EXPECT_TRUE(changes.NeedsListing(other));
  EXPECT_FALSE(changes.NeedsListing(name));
  // A folder that does not exist is always listed (the listing reports it).
  const std::string missing = (dir / "missing").string();
  changes.ListingStarts(missing);
  EXPECT_TRUE(changes.NeedsListing(missing));
}

// A file system mounted over an idle folder makes it another folder, which is listed at once.
TEST(FolderChanges, AFolderCoveredByAMountIsListed) {
  TempDir dir;
  const fs::path folder = dir / "in";
  fs::create_directories(folder);
  fs::create_directories(dir / "first");
  // The first mount moves this thread into a mount namespace of its own; the watcher, made after
  // it, follows that namespace's mount table.
  PrivateMount first = PrivateMount::Tmpfs(dir / "first", "size=64k");
  if (!first.Made()) GTEST_SKIP() << first.Why();
  platform::FolderChanges changes;
  const std::string name = folder.string();
  changes.ListingStarts(name);
  changes.NewPass();
  EXPECT_FALSE(changes.NeedsListing(name));
  PrivateMount over = PrivateMount::Tmpfs(folder, "size=64k");
  ASSERT_TRUE(over.Made()) << over.Why();
  changes.NewPass();
  EXPECT_TRUE(changes.NeedsListing(name));
  changes.ListingStarts(name);
  EXPECT_FALSE(changes.NeedsListing(name));
}

}  // namespace
