#pragma once
// Text of the program's small record files kept on one line: control characters (a file name may
// hold a line break) and the escape character '%' written as %XX.
#include <optional>
#include <string>

std::string PercentEncoded(const std::string& text);
// Nothing when an escape is incomplete or not hexadecimal.
std::optional<std::string> PercentDecoded(const std::string& text);
