#pragma once
// The conversion command line of the HQ PDF engine.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pdf2image {

struct Command {
  std::string input;         // the PDF
  std::string outputFolder;  // without a trailing separator
  std::string prefix;
  int dpi = 300;
  bool multipage = false;
};

// Splits at blanks and tabs; a double quote starts or ends a stretch in which blanks belong to the
// argument; quotes are not part of the argument. An unclosed quote is an error.
std::optional<std::vector<std::string>> SplitArguments(std::string_view text);

// Reads the arguments; nothing (and the reason in error) for an unknown option, a missing or
// out-of-range value, a format other than TIFF, no input or more than one, or a prefix that would
// leave the output folder.
std::optional<Command> ParseCommand(std::string_view text, std::string* error);

// The output files: the one multi-page file, or the file of a page (1-based).
std::string MultipagePath(const Command& command);
std::string PagePath(const Command& command, int page);

}  // namespace pdf2image
