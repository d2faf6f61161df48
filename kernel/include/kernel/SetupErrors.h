#pragma once
// The numbered errors of the channel tab's error panel.
#include <cstdint>
#include <string>

// The text of a setup error code; empty for a code that has none.
std::u16string SetupErrorText(int32_t code);

// The panel's line for a code: the code in decimal, one space and its text.
std::u16string SetupErrorLine(int32_t code);
