#include "config/FileEditLock.h"

#include <string>

#include "KernelState.h"
#include "kernel/Kernel.h"
#include "platform/Text.h"

namespace {

// Edits hold the lock for a read and a write of small files; a holder that keeps it longer is
// stuck.
constexpr int kLockWaitMilliseconds = 10000;

}  // namespace

std::unique_ptr<platform::Lock> LockForEdit(C_Kernel& kernel, std::u16string_view failure) {
  platform::Result<std::unique_ptr<platform::Lock>> lock =
      platform::Lock::OnFolder(StateOf(kernel).AppFolder().Native(), kLockWaitMilliseconds);
  if (!lock) {
    kernel.Report(u"ERROR " + std::u16string(failure) + u": " +
                  platform::Utf8ToUtf16(lock.error().text));
    return nullptr;
  }
  return std::move(*lock);
}
