#pragma once
// A JSON string literal for a UTF-8 text: quotes, backslashes and control characters escaped.
#include <string>
#include <string_view>

std::string JsonString(std::string_view text);
