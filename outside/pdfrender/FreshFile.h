#pragma once
// The output files of the render core: each is written under a name of its own beside its final
// name, created exclusively (never an existing file, never through a planted link), and renamed
// onto the final name, replacing whatever bears it. posix/ and windows/ hold the two
// implementations.
#include <optional>
#include <string>

namespace pdfrender {

struct FreshFile {
  // The open file as libtiff's TIFFFdOpen takes it on this system (a descriptor, or a handle).
  int descriptor = -1;
  std::string path;  // UTF-8
};

// Creates a file named path + a unique ending, open for reading and writing. Readers may open it
// meanwhile, and it may be renamed while it is open. Nothing (and the reason in error) when no
// such file can be made.
std::optional<FreshFile> CreateFreshFile(const std::string& path, std::string* error);
// Closes a file that libtiff did not take over.
void CloseFreshFile(const FreshFile& file);
// Renames from onto to, replacing a file (or link) under that name; false with the reason.
bool RenameReplacing(const std::string& from, const std::string& to, std::string* error);

}  // namespace pdfrender
