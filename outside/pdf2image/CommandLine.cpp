/*
 * Parses a pdf2image command line into a Command. The text is split into arguments that honour
 * double quotes, then the options and the single input path are checked in order. The output
 * folder and name prefix default to the input's folder and its name without extension. Every
 * refusal returns nullopt and, when error is given, puts a line there saying why.
 */
#include "pdf2image/CommandLine.h"

#include <charconv>
#include <cstring>

namespace pdf2image {

// Splits at unquoted spaces and tabs. A quote only toggles quoting and is dropped, so a"b c"d
// gives the single argument "ab cd". There is no escape for a quote, and an odd number of quotes
// returns nullopt.
std::optional<std::vector<std::string>> SplitArguments(std::string_view text) {
  std::vector<std::string> arguments;
  std::string current;
  bool inArgument = false;
  bool quoted = false;
  for (char c : text) {
    if (c == '"') {
      quoted = !quoted;
      inArgument = true;  // "" is an empty argument
    } else if (!quoted && (c == ' ' || c == '\t')) {
      if (inArgument) arguments.push_back(std::move(current));
      current.clear();
      inArgument = false;
    } else {
      current += c;
      inArgument = true;
    }
  }
  if (quoted) return std::nullopt;
  if (inArgument) arguments.push_back(std::move(current));
  return arguments;
}

namespace {

// Windows takes either slash between folders.
#ifdef _WIN32
constexpr const char* kSeparators = "/\\";
#else
constexpr const char* kSeparators = "/";
#endif

bool IsSeparator(char c) {
  // strchr also matches the terminating nul, so '\0' has to be ruled out explicitly.
  return std::strchr(kSeparators, c) != nullptr && c != '\0';
}

bool Fail(std::string* error, const std::string& why) {
  if (error) *error = why;
  return false;
}

// "a/b.pdf" gives "a", "/b.pdf" gives "/", and a bare "b.pdf" gives ".".
std::string FolderOf(const std::string& path) {
  const auto slash = path.find_last_of(kSeparators);
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Returns the name after the last separator, up to its last dot: "a/b.c.pdf" gives "b.c". A
// leading dot, as in ".pdf", keeps the name whole.
std::string StemOf(const std::string& path) {
  const auto slash = path.find_last_of(kSeparators);
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const auto dot = name.find_last_of('.');
  return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

}  // namespace

std::optional<Command> ParseCommand(std::string_view text, std::string* error) {
  auto arguments = SplitArguments(text);
  if (!arguments) {
    Fail(error, "unclosed quote in the command line");
    return std::nullopt;
  }
  Command command;
  bool haveFolder = false;
  bool havePrefix = false;
  const auto& args = *arguments;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // An option that is the last argument has no value to take and is refused below.
    const bool hasValue = i + 1 < args.size();
    if (arg == "--multipage") {
      command.multipage = true;
    } else if (arg == "-d" || arg == "-o" || arg == "--prefix" || arg == "-f") {
      if (!hasValue) {
        Fail(error, arg + " needs a value");
        return std::nullopt;
      }
      const std::string& value = args[++i];
      if (arg == "-d") {
        int dpi = 0;
        auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), dpi);
        if (ec != std::errc() || end != value.data() + value.size() || dpi < 1 || dpi > 2400) {
          Fail(error, "-d takes a resolution from 1 to 2400, not " + value);
          return std::nullopt;
        }
        command.dpi = dpi;
      } else if (arg == "-o") {
        if (value.empty()) {
          Fail(error, "-o needs a folder");
          return std::nullopt;
        }
        command.outputFolder = value;
        // Trailing separators are dropped but a lone "/" stays, so "out//" becomes "out".
        while (command.outputFolder.size() > 1 && IsSeparator(command.outputFolder.back()))
          command.outputFolder.pop_back();
        haveFolder = true;
      } else if (arg == "--prefix") {
        // The prefix becomes part of every output file name, so it may not contain a separator or
        // be a folder name itself.
        if (value.empty() || value.find_first_of(kSeparators) != std::string::npos ||
            value == "." || value == "..") {
          Fail(error, "--prefix takes a plain file name, not " + value);
          return std::nullopt;
        }
        command.prefix = value;
        havePrefix = true;
      } else if (value != "tif" && value != "tiff") {
        Fail(error, "-f: only tif is written, not " + value);
        return std::nullopt;
      }
    } else if (!arg.empty() && arg[0] == '-') {
      Fail(error, "unknown option " + arg);
      return std::nullopt;
    } else if (!command.input.empty()) {
      Fail(error, "more than one input: " + command.input + ", " + arg);
      return std::nullopt;
    } else if (arg.empty()) {
      Fail(error, "empty input path");
      return std::nullopt;
    } else {
      command.input = arg;
    }
  }
  if (command.input.empty()) {
    Fail(error, "no input PDF");
    return std::nullopt;
  }
  if (!haveFolder) command.outputFolder = FolderOf(command.input);
  if (!havePrefix) command.prefix = StemOf(command.input);
  return command;
}

// A root folder gives "/doc.tif" rather than "//doc.tif".
std::string MultipagePath(const Command& command) {
  return (command.outputFolder == "/" ? "" : command.outputFolder) + "/" + command.prefix + ".tif";
}

// The page number follows the prefix with no separator: prefix "doc" and page 3 give "doc3.tif".
std::string PagePath(const Command& command, int page) {
  return (command.outputFolder == "/" ? "" : command.outputFolder) + "/" + command.prefix +
         std::to_string(page) + ".tif";
}

}  // namespace pdf2image
