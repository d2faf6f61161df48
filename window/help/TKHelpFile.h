#pragma once
// Reading one paragraph of a help file. The file is 8-bit text with CR LF or LF line ends; the
// first character of its first line is the marker, and every line that starts with the marker is
// a heading naming the paragraph below it. Lines are read in pieces of at most 254 characters, a
// longer line continuing as further lines that are tested for the marker like any other.
#include <optional>
#include <string>
#include <vector>

// The lines of the paragraph whose heading equals name exactly, without their line ends; nothing
// when the file cannot be opened or holds no such heading. The file is read up to the end of the
// wanted paragraph only.
std::optional<std::vector<std::string>> ReadHelpParagraph(const std::string& pathUtf8,
                                                          const std::string& name);

// Where a help file name leads: an absolute path stays as it is, any other name is taken from the
// folder of the running executable, or from the installed data folder when it is not there. Empty
// when the executable's folder cannot be had.
std::string ResolveHelpFilePath(const std::string& helpFileUtf8);
