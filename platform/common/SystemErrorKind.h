#pragma once
// The one part of the errors each system answers its own way: the kind of its error numbers
// (errno on Linux, GetLastError's codes on Windows).
#include "platform/Error.h"

namespace platform {

ErrorCode KindOfSystemError(int systemCode);

}  // namespace platform
