#pragma once
// The error of picture data that cannot be decoded, or of a picture of a size out of range.
#include <string>
#include <utility>

#include "platform/Error.h"

namespace platform {

inline Error ImageFault(std::string text) {
  return Error{ErrorCode::Damaged, 0, std::move(text)};
}

}  // namespace platform
