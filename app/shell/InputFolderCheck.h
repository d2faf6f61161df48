#pragma once
// The input folder of a channel checked as the setup window checks a folder typed in: the root is
// refused, a missing folder is made with its parents, a folder without full access is refused,
// and a folder that already holds files is accepted with a warning (its files would be printed and
// deleted at once).
#include <optional>
#include <string>

class C_Kernel;

struct InputFolderVerdict {
  std::string folder;  // absolute, without a trailing separator (UTF-8)
  std::optional<std::string> refusal;
  bool holdsFiles = false;
};

InputFolderVerdict CheckInputFolder(C_Kernel& kernel, const std::string& folder);

// The folder made absolute against the current directory, without "." and ".." parts and
// without a trailing separator (the root stays "/").
std::string AbsoluteFolder(const std::string& folder);

// The window's warning for a folder that holds files.
inline constexpr char kFolderNotEmpty[] =
    "The folder is not empty. Already existing files may be deleted!";
