#pragma once
// Documents from outside are decoded and rendered by the helper program spoolconvert in a process
// of its own, under the limits of the settings (pages, memory, time): a document over one fails
// alone, with one ERROR line that names it and the limit, and a stop kills the helper at once.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "kernel/JobOutcome.h"
#include "platform/LimitedProcess.h"
#include "printing/JobCopy.h"

class C_Kernel;

struct DocumentLimits {
  int32_t maxPages = 0;
  int32_t memoryMb = 0;
  int32_t seconds = 0;
  bool operator==(const DocumentLimits&) const = default;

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

// Why a helper run failed: its ERROR line (empty when it did not), and whether the document went
// over a limit, rather than the helper failing to run.
struct DocumentFailure {
  std::u16string line;
  bool overLimit = false;
  // A failure of the document's file, or done when there is no line.
  JobOutcome Outcome() const;
};

// The failure of a helper run that went over a limit or could not run; no line for one that
// succeeded, was stopped on request, or found the document damaged (which the print path then
// reports as it always does).
DocumentFailure LimitedRunFailure(const std::u16string& documentName, const DocumentLimits& limits,
                                  const platform::ProcessEnd& end,
                                  const std::optional<ConverterFailure>& said);

struct HelperRun {
  bool stopped = false;     // a stop came first: the helper was killed at once
  bool succeeded = false;   // it did all it was asked
  DocumentFailure failure;  // no line when the document kept within the limits
};

// Runs the helper with the given arguments (after its program name) under the document limits,
// until it ends or stopRequested returns true.
HelperRun RunHelper(const std::vector<std::string>& arguments, const std::u16string& documentName,
                    const DocumentLimits& limits, const std::function<bool()>& stopRequested,
                    const platform::File* input = nullptr);

// Decodes every page of a picture in the helper, as the print path will, before the print path
// does, so that a picture over a limit never reaches the program's own decoding.
HelperRun CheckPictureInHelper(const std::string& path, int neededSide,
                               const std::u16string& documentName, const DocumentLimits& limits,
                               const std::function<bool()>& stopRequested,
                               const HelperSource& source);
