#pragma once
// The folders a job works in, held open: every operation on the input file and its archived
// form goes through these handles, never through the folders' paths again, so a folder replaced
// by a link after it was opened leads nowhere.
#include <optional>
#include <string>

#include "platform/FolderHandle.h"

struct JobFolders {
  // The input folder; a pass opens it once for all its files.
  std::optional<platform::FolderHandle> input;
  // The archive folder of a channel that moves printed files, opened at the first file that needs
  // it; `archiveProblem` says why it cannot take them (then `archive` is empty).
  bool archiveLooked = false;
  std::optional<platform::FolderHandle> archive;
  std::u16string archiveProblem;
};
