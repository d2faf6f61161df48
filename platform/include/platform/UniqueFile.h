#pragma once
// A new file under a name nobody else uses, for probing whether a folder takes new files, or for
// a record of its own, without ever touching a file that is already there.
#include <string>

#include "platform/Result.h"

namespace platform {

// Creates a new file in `folder` (UTF-8) named stem + a unique part + extension, exclusively
// (never opening an existing file, never following a link), and closes it again. Returns its
// full path.
Result<std::string> CreateUniqueFile(const std::string& folder, const std::string& stem,
                                     const std::string& extension);

// The same, with `content` written into the new file before it is closed.
Result<std::string> WriteUniqueFile(const std::string& folder, const std::string& stem,
                                    const std::string& extension, const std::string& content);

}  // namespace platform
