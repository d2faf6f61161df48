#pragma once
// The printer control sequences framing every raw copy: text in which "[n]" stands for one byte.
#include <string>
#include <string_view>

// Expands a start or stop sequence with a budget of `limit` text characters. Returns the bytes up
// to the first zero byte produced; an opening bracket without a closing one empties the result.
std::string ExpandControlSequence(std::string_view text, int limit);
