/*
 * Downloads a queue's PPD through CUPS, keeps its text, and parses its options, choices, defaults
 * and page sizes with the CUPS PPD API. It also rewrites *Default lines in PPD text. ReadQueuePpd
 * supplies the text that WithPpdDefaults later edits and the sorted options that QueuePpd::Find
 * searches.
 */
#include "spooler/SpoolerPpd.h"

// The PPD interface is deprecated in CUPS but is the only way to a PPD queue's option defaults.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <cups/ppd.h>
#pragma GCC diagnostic pop

#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <sstream>

#include "platform/ScopeExit.h"

#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

namespace platform::spooler {
namespace {

// Deleter that lets a unique_ptr close the parsed PPD on every return path.
struct PpdClose {
  void operator()(ppd_file_t* ppd) const { ppdClose(ppd); }
};

}  // namespace

// Linear search; returns null when the PPD has no option with that keyword.
const PpdOption* QueuePpd::Find(const std::string& keyword) const {
  for (const auto& option : options)
    if (option.keyword == keyword) return &option;
  return nullptr;
}

Result<std::optional<QueuePpd>> ReadQueuePpd(const Server& server, http_t* http,
                                             const std::string& printer) {
  char path[1024] = "";
  time_t modtime = 0;
  // CUPS writes the PPD to a temporary file and puts its name in path.
  http_status_t status = cupsGetPPD3(http, printer.c_str(), &modtime, path, sizeof path);
  // The server's copy of the PPD goes whichever way this ends.
  ScopeExit removeCopy([status, &path] {
    // The temporary copy exists only after an OK answer, so only then is it unlinked, after the
    // text and the parse are done.
    if (status == HTTP_STATUS_OK) unlink(path);
  });
  // Not-found means the queue has no PPD, which is an empty optional rather than an error.
  if (status == HTTP_STATUS_NOT_FOUND) return std::optional<QueuePpd>();
  if (status != HTTP_STATUS_OK)
    return LastStatusError(server, "the driver of printer \"" + printer + "\" cannot be read");
  // The raw text is read before parsing so that WithPpdDefaults can later send back the file as
  // the server holds it.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  std::unique_ptr<ppd_file_t, PpdClose> ppd(ppdOpenFile(path));
  if (!ppd) {
    return SpoolerFailure(ErrorCode::Other,
                          "the driver of printer \"" + printer + "\" is not a readable PPD");
  }
  QueuePpd result;
  result.text = text.str();
  for (ppd_option_t* option = ppdFirstOption(ppd.get()); option;
       option = ppdNextOption(ppd.get())) {
    PpdOption entry;
    entry.keyword = option->keyword;
    entry.defaultChoice = option->defchoice;
    for (int i = 0; i < option->num_choices; ++i)
      entry.choices.emplace_back(option->choices[i].choice);
    result.options.push_back(std::move(entry));
  }
  // Sorting by keyword fixes the order of the PPD entries in the settings block and in its
  // signature, whatever order the PPD lists them in.
  std::sort(result.options.begin(), result.options.end(),
            [](const PpdOption& a, const PpdOption& b) { return a.keyword < b.keyword; });
  for (int i = 0; i < ppd->num_sizes; ++i)
    result.pageSizes[ppd->sizes[i].name] = {ppd->sizes[i].width, ppd->sizes[i].length};
  return std::optional<QueuePpd>(std::move(result));
}

// Builds a map from "*Default<keyword>:" to the new choice, then replaces every line starting with
// such a prefix. Example: {PageSize: A4} turns "*DefaultPageSize: Letter\r" into
// "*DefaultPageSize: A4\r" and does the same to the PageRegion, ImageableArea and PaperDimension
// default lines. Other lines pass unchanged, and every output line ends in '\n'.
std::string WithPpdDefaults(const std::string& text,
                            const std::map<std::string, std::string>& defaults) {
  std::map<std::string, std::string> lines;
  for (const auto& [keyword, choice] : defaults) {
    lines["*Default" + keyword + ":"] = choice;
    if (keyword == "PageSize")
      for (const char* also : {"PageRegion", "ImageableArea", "PaperDimension"})
        lines[std::string("*Default") + also + ":"] = choice;
  }
  std::istringstream in(text);
  std::string out;
  std::string line;
  while (std::getline(in, line)) {
    for (const auto& [prefix, choice] : lines) {
      // The colon in the prefix keeps "*DefaultPageSize:" from matching a longer keyword such as
      // "*DefaultPageSizeX:".
      if (line.compare(0, prefix.size(), prefix) == 0) {
        // A trailing carriage return is kept, so CRLF files keep their line endings.
        bool cr = !line.empty() && line.back() == '\r';
        line = prefix + " " + choice + (cr ? "\r" : "");
        break;
      }
    }
    out += line;
    out += '\n';
  }
  return out;
}

}  // namespace platform::spooler
