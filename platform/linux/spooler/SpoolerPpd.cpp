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

#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

namespace platform::spooler {
namespace {

struct PpdClose {
  void operator()(ppd_file_t* ppd) const { ppdClose(ppd); }
};

// Removes a temporary file when it goes out of scope.
struct TempFile {
  std::string path;
  ~TempFile() {
    if (!path.empty()) unlink(path.c_str());
  }
};

}  // namespace

const PpdOption* QueuePpd::Find(const std::string& keyword) const {
  for (const auto& option : options)
    if (option.keyword == keyword) return &option;
  return nullptr;
}

std::optional<QueuePpd> ReadQueuePpd(const Server& server, http_t* http, const std::string& printer,
                                     bool* failed, SpoolerError* error) {
  *failed = false;
  char path[1024] = "";
  time_t modtime = 0;
  http_status_t status = cupsGetPPD3(http, printer.c_str(), &modtime, path, sizeof path);
  TempFile temp{status == HTTP_STATUS_OK ? path : ""};
  if (status == HTTP_STATUS_NOT_FOUND) return std::nullopt;
  if (status != HTTP_STATUS_OK) {
    *failed = true;
    SetErrorFromLastStatus(server, "the driver of printer \"" + printer + "\" cannot be read",
                           error);
    return std::nullopt;
  }
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  std::unique_ptr<ppd_file_t, PpdClose> ppd(ppdOpenFile(path));
  if (!ppd) {
    *failed = true;
    SetError(error, SpoolerErrorKind::Failed,
             "the driver of printer \"" + printer + "\" is not a readable PPD");
    return std::nullopt;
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
  std::sort(result.options.begin(), result.options.end(),
            [](const PpdOption& a, const PpdOption& b) { return a.keyword < b.keyword; });
  for (int i = 0; i < ppd->num_sizes; ++i)
    result.pageSizes[ppd->sizes[i].name] = {ppd->sizes[i].width, ppd->sizes[i].length};
  return result;
}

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
      if (line.compare(0, prefix.size(), prefix) == 0) {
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
