#pragma once
// Names, paths and values come from outside: a control character in them could retitle the
// terminal, clear it or forge a line of output. They are shown as the log shows them, and
// refused where the shell takes them in.
#include <optional>
#include <string>
#include <string_view>

// The text with every control character made harmless, as in the log file.
std::string Shown(std::u16string_view text);
std::string Shown(std::string_view utf8);

// A refusal text when the value holds a control character (C0, DEL or C1); `what` names it.
std::optional<std::string> ControlCharacterIn(const std::optional<std::string>& value,
                                              const char* what);
