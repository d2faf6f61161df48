#pragma once
// Documents from outside are decoded and rendered by the helper program spoolconvert in a process
// of its own, under the limits of the settings (pages, memory, time): a document over one fails
// alone, with one ERROR line that names it and the limit, and a stop kills the helper at once.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/LimitedProcess.h"

class C_Kernel;

struct DocumentLimits {
  int32_t maxPages = 0;
  int32_t memoryMb = 0;
  int32_t seconds = 0;

  static DocumentLimits Of(const C_Kernel& kernel);
  platform::ProcessLimits ForProcess() const;
};

// The helper program beside the HQ engine's library.
std::string ConverterProgram();

// What the helper said last: "fail <kind> <text>", kept to explain its end.
struct ConverterFailure {
  std::string kind;  // pages, memory, damaged
  std::string text;
  static std::optional<ConverterFailure> FromLine(const std::string& line);
};

// The ERROR line of a document with more pages than the limit.
std::u16string PageLimitFailure(const std::u16string& documentName, const std::string& pages,
                                const DocumentLimits& limits);
std::u16string PageLimitFailure(const std::u16string& documentName, int64_t pages,
                                const DocumentLimits& limits);

// The ERROR line of a helper run that went over a limit or could not run; empty for one that
// succeeded, was stopped on request, or found the document damaged (which the print path then
// reports as it always does).
std::u16string LimitedRunFailure(const std::u16string& documentName, const DocumentLimits& limits,
                                 const platform::ProcessEnd& end,
                                 const std::optional<ConverterFailure>& said);

struct PictureCheck {
  bool stopped = false;    // a stop came first: the helper was killed at once
  std::u16string failure;  // the ERROR line; empty when the picture fits the limits
};

// Decodes every page of a picture in the helper, as the print path will, before the print path
// does, so that a picture over a limit never reaches the program's own decoding.
PictureCheck CheckPictureInHelper(const std::string& path, int neededSide,
                                  const std::u16string& documentName, const DocumentLimits& limits,
                                  const std::function<bool()>& stopRequested);
