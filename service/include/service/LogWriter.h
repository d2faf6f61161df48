#pragma once
// What the service wrapper needs of the program's log: one line written to it. The log file
// object implements it; the wrapper knows nothing else of the log.
#include <string_view>

class LogWriter {
 public:
  // Writes one line of 8-bit text in the system code page.
  virtual void WriteLine(std::string_view text) = 0;

 protected:
  LogWriter() = default;
  ~LogWriter() = default;
  LogWriter(const LogWriter&) = default;
  LogWriter& operator=(const LogWriter&) = default;
};
