#pragma once
// Channel folder paths: one trailing separator dropped, the root refused.
#include <string>
#include <string_view>

// Removes one trailing "/" from a path longer than the root "/"; so "/" stays "/" and a path
// ending in two separators loses only the last one.
std::u16string StripTrailingBackslash(std::u16string_view path);

// True for a folder path (ending with its separator) that must never be scanned: empty, too short
// to name a folder below the root, or the root itself however many separators spell it.
bool IsRefusedScanFolder(std::u16string_view folderWithSeparator);
