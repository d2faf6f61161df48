#pragma once
// A JSON string literal for a UTF-8 text: quotes, backslashes and control characters escaped. A
// byte that is no UTF-8 (a file name may hold one) appears as "\udcXX", XX the byte, as Python's
// surrogateescape reads it back into the same byte.
#include <string>
#include <string_view>

std::string JsonString(std::string_view text);
