#pragma once
// A file's identity from what stat() told of it, for the callers that have the stat already (of a
// path, or of an open descriptor).
#include <sys/stat.h>

#include "platform/FolderRights.h"

namespace platform {

inline FileIdentity IdentityOfStat(const struct stat& st) {
  FileIdentity id;
  id.device = st.st_dev;
  id.inode = st.st_ino;
  id.size = st.st_size;
  id.modifiedNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  return id;
}

}  // namespace platform
