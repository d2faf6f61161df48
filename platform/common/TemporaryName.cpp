/*
 * Recognises the names of files still being written by the shared prefix and suffix.
 */
#include "TemporaryName.h"

#include "platform/NewFile.h"

namespace platform {

bool IsTemporaryName(const std::string& name) {
  const std::string prefix = kTemporaryPrefix;
  const std::string suffix = kTemporarySuffix;
  // The strict comparison rejects a name that is only the prefix and suffix with nothing between.
  return name.size() > prefix.size() + suffix.size() &&
         name.compare(0, prefix.size(), prefix) == 0 &&
         name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
}

}  // namespace platform
