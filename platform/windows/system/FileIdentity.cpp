#include "system/FileIdentity.h"
#include "platform/FolderRights.h"
#include "system/Win32.h"

namespace platform {

// Read from the file's own handle (a link is opened itself, not followed): the volume's serial
// number and the file index name the file, size and last write time its content.
std::optional<FileIdentity> IdentityOf(const std::string& path) {
  const win32::Handle h = win32::OpenForAttributes(path);
  if (!h.Valid()) return std::nullopt;
  return win32::IdentityOfHandle(h.Get());
}

std::optional<FileIdentity> win32::IdentityOfHandle(HANDLE h) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(h, &info)) return std::nullopt;
  FileIdentity identity;
  identity.device = info.dwVolumeSerialNumber;
  identity.inode = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  identity.size =
      static_cast<int64_t>((static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow);
  identity.modifiedNs = static_cast<int64_t>(win32::Ticks(info.ftLastWriteTime)) * 100;
  return identity;
}

}  // namespace platform
