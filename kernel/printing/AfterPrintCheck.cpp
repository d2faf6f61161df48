/*
 * Checks, before a job prints, whether its input file can later leave the input folder. It first
 * checks the removal rights of the input folder the job already holds open. For archiving channels
 * it then checks that the archive folder opens, takes files, lies apart from each channel's input
 * folder, and that the archive destination is not the job's temporary file. AfterPrintRefusal runs
 * these checks in that order and keeps the archive verdict and the opened folder in JobFolders for
 * the rest of the pass. ArchiveProblem also serves the kernel's settings check and channel
 * warning, which don't keep the folder.
 */
#include "printing/AfterPrintCheck.h"

#include <optional>

#include "KernelState.h"
#include "kernel/Kernel.h"
#include "platform/Files.h"
#include "platform/FolderHandle.h"
#include "platform/FolderRights.h"
#include "platform/Path.h"
#include "platform/Text.h"

namespace {

// The folder of a path as the log and the channel record show it.
std::u16string FolderOf(const platform::Path& path) {
  const std::string& native = path.Native();
  // Example: "/var/spool/in/a.pdf" gives "/var/spool/in"; a bare name gives "." and a file
  // directly under the root gives "/".
  const std::size_t slash = native.rfind('/');
  if (slash == std::string::npos) return u".";
  return slash == 0 ? u"/" : platform::Path(native.substr(0, slash)).Utf16();
}

std::u16string ErrorText(int error) {
  return platform::Utf8ToUtf16(platform::ErrorText(error));
}

// Whether a canonical path lies below a canonical folder.
bool IsInside(const std::string& path, const std::string& folder) {
  // The trailing separator is part of the comparison, so "/data/in2" is not inside "/data/in", and
  // a folder is not inside itself; callers test equality separately.
  return path.compare(0, folder.size() + 1, folder + "/") == 0;
}

// The canonical folder of a path, followed by its last part: the file need not exist.
std::optional<std::string> CanonicalFilePath(const std::string& path) {
  // Only the folder is resolved, because the file may not exist yet. Example: "/tmp/../tmp/x.pdf"
  // splits at its last slash, "/tmp/../tmp" resolves to "/tmp" when no link is involved, giving
  // "/tmp/x.pdf". A path without a slash, or a folder that can't be resolved, gives nullopt.
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return std::nullopt;
  std::optional<std::string> folder =
      platform::CanonicalPath(slash == 0 ? "/" : path.substr(0, slash));
  if (!folder) return std::nullopt;
  // The root already ends in a slash; any other resolved folder gets one before the name.
  if (folder->back() != '/') *folder += '/';
  return *folder + path.substr(slash + 1);
}

std::u16string RemovalRefusal(const platform::FolderHandle& input,
                              const platform::Path& inputPath) {
  // Asked through the job's open input folder handle, by file name, not through the folder's path.
  const platform::RemovalCheck check = input.CheckRemoval(NameOf(inputPath));
  switch (check.verdict) {
    case platform::RemovalCheck::Verdict::Allowed:
      return {};
    case platform::RemovalCheck::Verdict::FolderRefuses:
      return u"the folder " + FolderOf(inputPath) + u" doesn't allow removing files from it (" +
             ErrorText(check.error) + u")";
    case platform::RemovalCheck::Verdict::StickyFolder:
      return u"in the folder " + FolderOf(inputPath) +
             u" only a file's owner may remove it (sticky bit) and the file belongs to another "
             u"user";
  }
  // Reached only for a verdict outside the three cases, which then counts as allowed.
  return {};
}

// Why printed files cannot be archived into a folder: the folder itself, opened without following
// a link another user could have placed (kept in *opened when it can take them), and where it lies.
std::u16string ArchiveProblem(const C_Kernel& kernel, const std::u16string& archiveFolder,
                              const std::u16string& inputFolder,
                              std::optional<platform::FolderHandle>* opened) {
  if (archiveFolder.empty()) return u"no archive folder is set";
  const std::u16string shown = u"the archive folder " + archiveFolder;
  const std::string folder = platform::Utf16ToUtf8(archiveFolder);
  platform::Result<platform::FolderHandle> handle = platform::FolderHandle::Open(folder);
  // Untrusted, missing and non-folder get their own reasons; any other open error is reported as
  // not writable, with the system's error text.
  if (!handle) {
    const platform::Error& error = handle.error();
    if (error.code == platform::ErrorCode::Untrusted)
      return shown + u" is not used: " + platform::Utf8ToUtf16(error.text);
    if (error.code == platform::ErrorCode::NotFound) return shown + u" does not exist";
    if (error.code == platform::ErrorCode::NotAFolder) return shown + u" is not a folder";
    return shown + u" is not writable (" + ErrorText(error.systemCode) + u")";
  }
  if (const platform::FolderCheck check = handle->CheckTakesFiles();
      check.verdict != platform::FolderCheck::Verdict::Usable)
    return shown + u" is not writable (" + ErrorText(check.error) + u")";
  // Resolved paths keep links and ".." from hiding that two folders are the same; when either path
  // can't be resolved, the two input-folder checks below are skipped.
  const std::optional<std::string> archive = platform::CanonicalPath(folder);
  const std::optional<std::string> input =
      platform::CanonicalPath(platform::Utf16ToUtf8(inputFolder));
  if (archive && input) {
    if (*archive == *input) return shown + u" is the input folder";
    if (IsInside(*archive, *input)) return shown + u" lies inside the input folder";
  }
  // Another channel would print what this one archives, and archive it back: a loop.
  for (int32_t i = 0; archive && i < kernel.ChannelCount(); ++i) {
    const std::optional<std::string> other = platform::CanonicalPath(platform::Utf16ToUtf8(
        kernel.ChannelTable()[static_cast<std::size_t>(i)].InputFolder.Get()));
    // Unresolvable folders are skipped, and so is any folder equal to this channel's input folder,
    // which was checked above. Channels are shown numbered from 1.
    if (!other || other == input) continue;
    const std::u16string channel = platform::Utf8ToUtf16(std::to_string(i + 1));
    if (*archive == *other) return shown + u" is the input folder of print channel " + channel;
    if (IsInside(*archive, *other)) {
      return shown + u" lies inside the input folder of print channel " + channel;
    }
  }
  // The handle is kept only when no problem was found, so a caller never holds a folder it was
  // told not to use.
  if (opened) opened->emplace(std::move(*handle));
  return {};
}

}  // namespace

std::string NameOf(const platform::Path& path) {
  const std::string& native = path.Native();
  // With no slash, rfind gives npos and npos + 1 wraps to 0, so the whole path is the name.
  return native.substr(native.rfind('/') + 1);
}

bool IsTemporaryFile(const platform::Path& destination, const platform::Path& tempPath) {
  const std::string& temp = tempPath.Native();
  const std::string& dest = destination.Native();
  // Identical text settles it without touching the file system; otherwise both paths are resolved,
  // and a path that can't be resolved counts as different.
  if (dest == temp) return true;
  const std::optional<std::string> a = CanonicalFilePath(dest);
  const std::optional<std::string> b = CanonicalFilePath(temp);
  return a && b && *a == *b;
}

std::u16string C_Kernel::ArchiveFolderProblem(const std::u16string& archiveFolder,
                                              const std::u16string& inputFolder) const {
  // nullptr: the folder is only judged here, not kept open.
  return ArchiveProblem(*this, archiveFolder, inputFolder, nullptr);
}

std::u16string C_Kernel::ArchiveWarning(const PrintChannel& channel) const {
  if (!channel.MoveAfterPrint) return {};
  const std::u16string problem =
      ArchiveFolderProblem(channel.ArchiveFolder.Get(), channel.InputFolder.Get());
  if (problem.empty()) return {};
  return u"Printed files of this channel can't be archived, so none will be printed: " + problem;
}

std::u16string AfterPrintRefusal(const C_Kernel& kernel, JobFolders& folders,
                                 const platform::Path& inputPath, const std::u16string& fileName,
                                 const platform::Path& tempPath) {
  // A move takes the file out of its folder too.
  std::u16string refusal = RemovalRefusal(*folders.input, inputPath);
  // A channel that deletes after printing needs only the removal right, so its check ends here.
  if (!refusal.empty() || !StateOf(kernel).CurrentChannel.MoveAfterPrint) return refusal;
  const std::u16string archiveFolder = StateOf(kernel).CurrentChannel.ArchiveFolder.Get();
  if (!folders.archiveLooked) {
    // Once for all files of the pass, and the folder kept as it was found then.
    folders.archiveProblem =
        ArchiveProblem(kernel, archiveFolder, FolderOf(inputPath), &folders.archive);
    folders.archiveLooked = true;
  }
  if (!folders.archiveProblem.empty()) return folders.archiveProblem;
  // Checked for each file, since the name differs per file. Example: archive "/arch" and file
  // "a.pdf" give "/arch/a.pdf", which is compared with the temporary file's path.
  if (IsTemporaryFile(platform::Path::FromUtf16(archiveFolder + u"/" + fileName), tempPath)) {
    return u"the archive destination is the temporary print file " + tempPath.Utf16();
  }
  return {};
}
