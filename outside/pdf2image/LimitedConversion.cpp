// spoolconvert: decodes or renders one document from outside in a process of its own, which the
// program starts under memory and time limits; what it did goes to standard output line by line:
//   pages <written> <count>   (pdf: a page is complete in the TIFF; picture: every page decoded)
//   fail <pages|memory|damaged> <text>
// Usage:
//   spoolconvert pdf <dpi> <page limit> <input PDF> <output TIFF>
//   spoolconvert picture <needed side> <input picture> [<read from>]
// (read from: where the picture is read when not at its name, which then tells only its type)
//   spoolconvert page <dpi> <page, 1-based> <input PDF> <output TIFF>
#include <cstdio>
#include <exception>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "ConversionCommands.h"
#include "platform/Text.h"

namespace spoolconvert {

void Say(const std::string& line) {
  std::fputs((line + "\n").c_str(), stdout);
  std::fflush(stdout);
}

namespace {

// What the decoders and the renderer say when an allocation failed.
bool AboutMemory(const std::string& text) {
  for (const char* word : {"memory", "alloc", "Memory", "Alloc"})
    if (text.find(word) != std::string::npos) return true;
  return false;
}

int Run(const std::vector<std::string>& args) {
  if (args.size() == 5 && args[0] == "pdf")
    return ConvertPdf(std::stod(args[1]), std::stol(args[2]), args[3], args[4]);
  if ((args.size() == 3 || args.size() == 4) && args[0] == "picture")
    return DecodePicture(std::stoi(args[1]), args[2], args.size() == 4 ? args[3] : std::string());
  if (args.size() == 5 && args[0] == "page")
    return RenderPage(std::stod(args[1]), std::stoi(args[2]), args[3], args[4]);
  std::fputs(
      "usage: spoolconvert pdf <dpi> <page limit> <PDF> <TIFF> | "
      "picture <side> <file> [<read from>] | "
      "page <dpi> <page> <PDF> <TIFF>\n",
      stderr);
  return 64;
}

}  // namespace

int Fail(const std::string& why) {
  Say(std::string("fail ") + (AboutMemory(why) ? "memory " : "damaged ") + why);
  return 2;
}

}  // namespace spoolconvert

#ifdef _WIN32
// The arguments as UTF-16: the paths in them need not fit the 8-bit code page.
int wmain(int argc, wchar_t** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) {
    const std::wstring_view arg(argv[i]);
    args.push_back(platform::Utf16ToUtf8(std::u16string(arg.begin(), arg.end())));
  }
#else
int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
#endif
  try {
    return spoolconvert::Run(args);
  } catch (const std::bad_alloc&) {
    spoolconvert::Say("fail memory out of memory");
    return 2;
  } catch (const std::exception& e) {
    return spoolconvert::Fail(e.what());
  }
}
