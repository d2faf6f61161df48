#pragma once
// What the channel tab's printer check found: one verdict per test, the setup error codes in the
// order they arose, and the page metrics of the printer when the application test passed.
#include <cstdint>
#include <vector>

#include "kernel/SetupErrors.h"

struct ChannelPrinterCheck {
  enum class Verdict { Untested, Passed, Failed };
  // The spooler opens the printer at all.
  Verdict normalAccess = Verdict::Untested;
  // The printer's settings can be written back: the driver settings buttons may change them.
  Verdict specialAccess = Verdict::Untested;
  // The printer is in the printer list under exactly this name and reports its page metrics;
  // untested when the system lists no printer at all.
  Verdict applicationAccess = Verdict::Untested;
  std::vector<SetupError> setupErrors;
  // Printable area in whole millimetres and resolution, from the printer (application test).
  int32_t widthMm = 0;
  int32_t heightMm = 0;
  int32_t dpiX = 0;
  int32_t dpiY = 0;

  // No test failed.
  bool Good() const {
    return normalAccess != Verdict::Failed && specialAccess != Verdict::Failed &&
           applicationAccess != Verdict::Failed;
  }
};
