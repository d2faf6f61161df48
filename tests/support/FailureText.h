#pragma once
// The text of a failed platform call, empty when it succeeded: a check against "" shows the text.
#include <string>

#include "platform/Result.h"

template <class T>
std::string FailureText(const platform::Result<T>& result) {
  return result ? std::string() : result.error().text;
}
