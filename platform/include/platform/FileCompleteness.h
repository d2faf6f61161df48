#pragma once
// Whether a file dropped into a watched folder is complete: no other process has it open. Paths
// are UTF-8.
#include <string>

namespace platform {

enum class CompletenessMethod {
  Lease,    // a write lease was asked for (Linux)
  NoLease,  // the file system or the process's rights give no lease: the fallback rule decided
  ExclusiveOpen,  // an open for reading and writing shared with nobody was tried (Windows)
};

// Quiet time the fallback rule asks of a file before it is taken.
inline constexpr int kCompletenessQuietMs = 5000;

// True when the file is a regular file this process may open for reading and writing (a
// read-only file, one without any write permission bit, is never complete) and no other process
// holds it open. The answer comes from a write lease, which the system grants only when no other
// open of the file exists (it is released at once); where the file system or the process's rights
// give no lease, from IsFileCompleteWithoutLease with kCompletenessQuietMs. On Windows the answer
// is whether the file opens for reading and writing shared with nobody, which the system refuses
// while another process has it open.
bool IsFileComplete(const std::string& path, CompletenessMethod* used = nullptr);

// True when the path is a regular file that this process may not open for writing: one without
// any write permission bit, or one the process's rights or a read-only file system refuse. Such a
// file is never complete; this tells it apart from one still being written.
bool IsReadOnlyFile(const std::string& path);

// The rule without leases (Linux). The file is opened for reading and writing as above and counts
// as complete only when both hold:
//  - no process whose open files this process may look through (/proc/PID/fd: its own user's,
//    or all with the right to trace) has the file open, by device and inode;
//  - neither its data nor its attributes changed for quietMs (modification and change times), so
//    a writer that cannot be seen (another user's process, another machine on a network file
//    system) is not interrupted while it writes.
bool IsFileCompleteWithoutLease(const std::string& path, int quietMs);

}  // namespace platform
