/*
 * The limits are taken from the kernel state, spoolconvert is run under them as a child process,
 * and the way it ended becomes at most one ERROR line. RunHelper and the conversion follower both
 * read the helper's output line by line and keep its last "fail" line through
 * ConverterFailure::FromLine. They then pass the process end and that line to LimitedRunFailure,
 * which decides whether the run went over a limit, could not run, or needs no line at all.
 * DocumentFailure::Outcome turns that result into a JobOutcome.
 */
#include "printing/DocumentLimits.h"

#include <cstdio>
#include <memory>

#include "KernelState.h"
#include "kernel/Kernel.h"
#include "pdf2image/Pdf2Image.h"
#include "platform/ProgramFiles.h"
#include "platform/Text.h"

DocumentLimits DocumentLimits::Of(const C_Kernel& kernel) {
  const KernelState& st = StateOf(kernel);
  return {st.MaxPages, st.MaxDocumentMemory, st.MaxDocumentTime};
}

platform::ProcessLimits DocumentLimits::ForProcess() const {
  // Megabytes become bytes by a shift of 20 bits after widening to 64 bits, so 4096 MB gives
  // 4294967296 with no 32-bit overflow.
  return {static_cast<uint64_t>(memoryMb) << 20, seconds};
}

std::string ConverterProgram() {
  // The helper is looked for in the folder of the code that holds Pdf2ImageConvert, whatever the
  // current directory is.
  return platform::FolderOfCodeAt(reinterpret_cast<const void*>(&Pdf2ImageConvert)) +
         platform::ProgramFileName("spoolconvert");
}

std::optional<ConverterFailure> ConverterFailure::FromLine(const std::string& line) {
  // rfind at position 0 tests only the prefix: "fail memory 2 GB needed" gives kind "memory" and
  // text "2 GB needed", while "fail damaged" gives kind "damaged" with empty text.
  if (line.rfind("fail ", 0) != 0) return std::nullopt;
  const std::string rest = line.substr(5);
  const auto blank = rest.find(' ');
  if (blank == std::string::npos) return ConverterFailure{rest, ""};
  return ConverterFailure{rest.substr(0, blank), rest.substr(blank + 1)};
}

namespace {

std::u16string U(const std::string& text) {
  return platform::Utf8ToUtf16(text);
}

// How far the helper came: the figures an administrator weighs a limit by.
std::u16string Figures(const platform::ProcessEnd& end) {
  // snprintf cuts the text at 96 bytes rather than writing past them; the shift by 20 rounds down,
  // so a peak of 1.5 MB shows as 1.
  char text[96];
  std::snprintf(text, sizeof text, " (ended after %.1f s at %llu MB)", end.seconds,
                static_cast<unsigned long long>(end.peakMemoryBytes >> 20));
  return U(text);
}

}  // namespace

std::u16string PageLimitFailure(const std::u16string& documentName, const std::string& pages,
                                const DocumentLimits& limits) {
  return u"ERROR " + documentName + u" has " + U(pages) + u" pages, more than the page limit of " +
         U(std::to_string(limits.maxPages)) + u" (MaxPages)";
}

std::u16string PageLimitFailure(const std::u16string& documentName, int64_t pages,
                                const DocumentLimits& limits) {
  return PageLimitFailure(documentName, std::to_string(pages), limits);
}

JobOutcome DocumentFailure::Outcome() const {
  // An empty line means there is no failure, so the job counts as done.
  if (line.empty()) return JobOutcome::Done();
  return overLimit ? JobOutcome::OverLimit(line) : JobOutcome::FileFailure(line);
}

DocumentFailure LimitedRunFailure(const std::u16string& documentName, const DocumentLimits& limits,
                                  const platform::ProcessEnd& end,
                                  const std::optional<ConverterFailure>& said) {
  using How = platform::ProcessEnd::How;
  // A stop on request is no failure of the document, whatever its exit code.
  if (end.how == How::Stopped) return {};
  if (end.how == How::Exited && end.exitCode == 0) return {};
  const std::u16string name = u"ERROR " + documentName;
  // The order of the checks decides the wording: the time limit comes before anything the helper
  // said, then its page and memory reports, then damage, then a signal, and last a plain exit
  // code.
  if (end.how == How::OverTime) {
    return {name + u" was not done within the time limit of " + U(std::to_string(limits.seconds)) +
                u" s (MaxDocumentTime)" + Figures(end),
            true};
  }
  // The page count is passed on as the helper wrote it, unparsed.
  if (said && said->kind == "pages")
    return {PageLimitFailure(documentName, said->text, limits), true};
  if (said && said->kind == "memory") {
    return {name + u" needs more than the memory limit of " + U(std::to_string(limits.memoryMb)) +
                u" MB (MaxDocumentMemory): " + U(said->text) + Figures(end),
            true};
  }
  // A damaged document is no matter of limits: the print path tells it in its own words.
  if (said) return {};
  if (end.how == How::Signalled) {
    // Most often an allocation that failed where nothing could report it.
    return {name + u" ended the decoding by signal " + U(std::to_string(end.signal)) +
                u" under the memory limit of " + U(std::to_string(limits.memoryMb)) +
                u" MB (MaxDocumentMemory)" + Figures(end),
            true};
  }
  // This line leaves overLimit false, so Outcome gives a file failure rather than an over-limit
  // one.
  return {name + u" is not printed: the helper " + U(ConverterProgram()) + u" ended with " +
          U(std::to_string(end.exitCode))};
}

HelperRun RunHelper(const std::vector<std::string>& arguments, const std::u16string& documentName,
                    const DocumentLimits& limits, const std::function<bool()>& stopRequested,
                    const platform::File* input) {
  HelperRun run;
  auto started =
      platform::LimitedProcess::Start(ConverterProgram(), arguments, limits.ForProcess(), input);
  if (!started) {
    run.failure.line = u"ERROR " + documentName + u" is not printed: " + U(started.error().text);
    return run;
  }
  platform::LimitedProcess& helper = **started;
  std::optional<ConverterFailure> said;
  while (!helper.OutputEnded()) {
    // stopRequested is polled about every 100 ms, and only until it first returns true; Stop is
    // called once, and the loop then drains the output until the helper ends.
    if (!run.stopped && stopRequested && stopRequested()) {
      helper.Stop();
      run.stopped = true;
    }
    if (const std::optional<std::string> line = helper.ReadLine(100)) {
      if (auto failure = ConverterFailure::FromLine(*line)) said = std::move(failure);
    }
  }
  const platform::ProcessEnd end = helper.Wait();
  // Both results come from the same end: a stopped run has succeeded false and no failure line.
  run.succeeded = end.how == platform::ProcessEnd::How::Exited && end.exitCode == 0;
  run.failure = LimitedRunFailure(documentName, limits, end, said);
  return run;
}

// The helper gets "picture", the needed side, the path and the source's argument, in that order,
// and the source's input file is handed to the child.
HelperRun CheckPictureInHelper(const std::string& path, int neededSide,
                               const std::u16string& documentName, const DocumentLimits& limits,
                               const std::function<bool()>& stopRequested,
                               const HelperSource& source) {
  // The name tells the picture's type; the data is read where the source says.
  return RunHelper({"picture", std::to_string(neededSide), path, source.argument}, documentName,
                   limits, stopRequested, source.input);
}
