#pragma once
// The running job's copy in Temp is read through the descriptor it was written with, never by its
// name: the name could be given to another file between the copy and its reading. Other files the
// print paths read (their own intermediate pictures) go by name.
#include <string>

#include "platform/Files.h"
#include "platform/Path.h"
#include "platform/Result.h"

struct KernelState;

// The job's copy when path names it; null for any other file.
platform::File* JobCopyOf(KernelState& st, const platform::Path& path);

// The name by which this process reads the file at path: the copy's own link, or the path.
platform::Result<std::string> ReadingPathOf(KernelState& st, const platform::Path& path);

// What a helper is given to read the file at path: the argument naming it, and the file to hand
// it as its input (null: it opens the argument by name).
struct HelperSource {
  std::string argument;
  const platform::File* input = nullptr;
};
platform::Result<HelperSource> HelperSourceOf(KernelState& st, const platform::Path& path);
