/*
 * Answers whether a path names the running job's open copy, and turns that into what this process
 * or a helper reads: the copy's own link or descriptor, otherwise the plain path.
 */
#include "printing/JobCopy.h"

#include "KernelState.h"
#include "platform/LimitedProcess.h"

platform::File* JobCopyOf(KernelState& st, const platform::Path& path) {
  // The copy must be open and the native path must match exactly; once the copy is closed, every
  // path is read by name.
  return st.JobCopy.IsOpen() && path.Native() == st.JobCopyPath ? &st.JobCopy : nullptr;
}

platform::Result<std::string> ReadingPathOf(KernelState& st, const platform::Path& path) {
  if (const platform::File* copy = JobCopyOf(st, path)) return copy->PathToItself();
  return path.Native();
}

platform::Result<HelperSource> HelperSourceOf(KernelState& st, const platform::Path& path) {
  const platform::File* copy = JobCopyOf(st, path);
  if (!copy) return HelperSource{path.Native(), nullptr};
  // A failure here fails the caller's print path instead of falling back to the name.
  platform::Result<std::string> named = platform::LimitedProcess::InputPath(*copy);
  if (!named) return named.error();
  return HelperSource{*named, copy};
}
