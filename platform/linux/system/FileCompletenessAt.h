#pragma once
// IsFileComplete and IsReadOnlyFile (FileCompleteness.h) for a name in an open folder: `dir` is
// its descriptor (or AT_FDCWD, the name then being a path).
#include <string>

#include "platform/FileCompleteness.h"

namespace platform {

bool IsFileCompleteAt(int dir, const std::string& path, CompletenessMethod* used = nullptr);
bool IsReadOnlyFileAt(int dir, const std::string& path);

}  // namespace platform
