#pragma once
// A printed file whose copy is held until its printer reports every job of it completed, as the
// shell's status and the window show it.
#include <cstdint>
#include <string>
#include <vector>

struct HeldPrintFile {
  std::u16string fileName;  // the input file's name, without folder
  std::u16string printer;   // the printer its jobs went to
  std::vector<int32_t> jobIds;
  std::string copyPath;  // the held copy (UTF-8)
};

class C_Kernel;

// The printed files held on disk until their jobs complete (read from the application directory,
// so that any process may ask, also beside a running scanner).
std::vector<HeldPrintFile> HeldPrintFiles(const C_Kernel& kernel);
// The files in the application directory's "Failed" folder (UTF-8 paths), sorted.
std::vector<std::string> FailedPrintFiles(const C_Kernel& kernel);
