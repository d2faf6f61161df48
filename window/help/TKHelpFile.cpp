#include "help/TKHelpFile.h"

#include <filesystem>
#include <fstream>
#include <system_error>

#include "platform/Files.h"
#include "platform/ProgramFiles.h"

namespace {

constexpr std::size_t kPieceLength = 254;

// Reads the next piece of a line: up to the line end or kPieceLength characters, whichever comes
// first. A line of exactly kPieceLength characters gives one piece, not an empty second one.
// CR LF counts as one line end (as a text-mode read gives it); a lone CR is text.
class PieceReader {
 public:
  explicit PieceReader(std::istream& in) : in_(in) {}

  bool Next(std::string& piece) {
    piece.clear();
    bool any = false;
    while (true) {
      int c = in_.get();
      if (c == std::char_traits<char>::eof()) return any;
      any = true;
      if (c == '\n') return true;
      if (c == '\r' && in_.peek() == '\n') {
        in_.get();
        return true;
      }
      piece += static_cast<char>(c);
      if (piece.size() == kPieceLength) {
        SkipLineEndHere();
        return true;
      }
    }
  }

 private:
  void SkipLineEndHere() {
    int c = in_.peek();
    if (c == '\n') {
      in_.get();
    } else if (c == '\r') {
      in_.get();
      if (in_.peek() == '\n') {
        in_.get();
      } else {
        in_.unget();
      }
    }
  }

  std::istream& in_;
};

}  // namespace

std::optional<std::vector<std::string>> ReadHelpParagraph(const std::string& pathUtf8,
                                                          const std::string& name) {
  std::ifstream in(pathUtf8, std::ios::binary);
  if (!in) return std::nullopt;
  PieceReader reader(in);
  std::string piece;
  if (!reader.Next(piece) || piece.empty()) return std::nullopt;
  const char marker = piece.front();
  std::optional<std::vector<std::string>> paragraph;
  do {
    if (!piece.empty() && piece.front() == marker) {
      if (paragraph) break;
      if (piece == name) paragraph.emplace();
    } else if (paragraph) {
      paragraph->push_back(piece);
    }
  } while (reader.Next(piece));
  return paragraph;
}

std::string ResolveHelpFilePath(const std::string& helpFileUtf8) {
  if (!helpFileUtf8.empty() && helpFileUtf8.front() == '/') return helpFileUtf8;
  std::error_code error;
  std::string executable = std::filesystem::read_symlink("/proc/self/exe", error).string();
  if (error) return {};
  std::size_t slash = executable.rfind('/');
  if (slash == std::string::npos) return {};
  const std::string beside = executable.substr(0, slash + 1) + helpFileUtf8;
  // An installed program keeps its help text in its data folder.
  if (platform::FileExists(beside)) return beside;
  const std::string installed = platform::InstalledFolder(platform::ProgramFileKind::Data);
  if (!installed.empty() && platform::FileExists(installed + helpFileUtf8)) {
    return installed + helpFileUtf8;
  }
  return beside;
}
