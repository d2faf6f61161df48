#pragma once
// The lock every writer of the channel file and the settings file takes around its edit (read,
// change, write), so that edits by the window, the shell and a service never interleave.
#include <memory>
#include <string_view>

#include "platform/Lock.h"

class C_Kernel;

// The application directory's lock; nothing, with an "ERROR" line made of failure and the reason,
// when it cannot be had within a few seconds.
std::unique_ptr<platform::Lock> LockForEdit(C_Kernel& kernel, std::u16string_view failure);
