#pragma once
// A printed file whose copy is held until its printer reports every job of it completed, as the
// shell's status and the window show it.
#include <cstdint>
#include <string>
#include <vector>

// What tells a held job apart from a later job the spooler gave the same number (after its
// history was wiped): its UUID and creation time, empty and 0 where they are not known.
struct HeldJobIdentity {
  std::string uuid;
  int64_t createdAt = 0;
  bool operator==(const HeldJobIdentity&) const = default;
};

struct HeldPrintFile {
  std::u16string fileName;  // the input file's name, without folder
  std::u16string printer;   // the printer its jobs went to
  // The folder the input file was taken from, without trailing separator; empty in records
  // written before it was kept.
  std::u16string inputFolder;
  std::vector<int32_t> jobIds;
  std::string copyPath;  // the held copy (UTF-8)
  // One for each of jobIds, in their order.
  std::vector<HeldJobIdentity> jobIdentities;
};

class C_Kernel;

// The printed files held on disk until their jobs complete (read from the application directory,
// so that any process may ask, also beside a running scanner).
std::vector<HeldPrintFile> HeldPrintFiles(const C_Kernel& kernel);
// The files in the application directory's "Failed" folder (UTF-8 paths), sorted.
std::vector<std::string> FailedPrintFiles(const C_Kernel& kernel);
