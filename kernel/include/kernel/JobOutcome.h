#pragma once
// What became of a print job, or of one step of it: done, or failed with the line the log gets
// and whose failure it is. A failure of the file (it cannot be read, decoded, copied or removed)
// concerns that file alone; a failure of the printer or spooler concerns every file of the
// channel.
#include <string>
#include <utility>

struct [[nodiscard]] JobOutcome {
  enum class Fault { None, File, Printer };

  static JobOutcome Done() { return {}; }
  static JobOutcome FileFailure(std::u16string text) { return {Fault::File, std::move(text)}; }
  static JobOutcome PrinterFailure(std::u16string text) {
    return {Fault::Printer, std::move(text)};
  }
  // The file could not be printed (a picture or document that cannot be decoded, a page that
  // cannot be laid out, a canvas that failed): "ERROR Printing <file> failed: <why>". The file
  // stays where it is for a later pass, a test printout's too.
  static JobOutcome PrintingFailed(const std::u16string& fileName, const std::u16string& why) {
    return {Fault::File, u"ERROR Printing " + fileName + u" failed: " + why, true};
  }

  // The document went over a limit of the settings (pages, memory, time): it stays, and is not
  // tried again while it and the limits stay as they are.
  static JobOutcome OverLimit(std::u16string text) {
    return {Fault::File, std::move(text), true, true};
  }

  bool Failed() const { return fault != Fault::None; }

  Fault fault = Fault::None;
  std::u16string text;    // the log line of a failure; empty when done
  bool keepFile = false;  // the file stays in its folder whatever the job was
  bool overLimit = false;
};
