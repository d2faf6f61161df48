// The numbered errors of the channel tab.
#include <gtest/gtest.h>

#include "kernel/SetupErrors.h"
#include "platform/Text.h"

// SetupErrorLine puts the code and a blank before its text; codes 107, 0 and -5 have no text and
// give only that prefix.
TEST(SetupErrors, EveryCodeHasItsTextAndUnknownCodesOnlyTheirNumber) {
  const std::pair<int, const char*> table[] = {
      {100, "100 Printer driver couldn't be accessed"},
      {101, "101 Printer driver couldn't be accessed for setup"},
      {102, "102 Printer driver settings couldn't be modified"},
      {103, "103 Printer driver size mismatch"},
      {104, "104 Printer driver settings couldn't be achieved"},
      {105, "105 Application VCL couldn't access the printer"},
      {106, "106 Application VCL couldn't find the printer"},
      {201, "201 File input folder is no longer available"},
      {107, "107 "},
      {0, "0 "},
      {-5, "-5 "},
  };
  for (const auto& [code, line] : table)
    EXPECT_EQ(platform::Utf16ToUtf8(SetupErrorLine(static_cast<SetupError>(code))), line) << code;
  // SetupErrorText gives the text alone, so code 200, lying between known codes, yields an empty
  // string.
  EXPECT_TRUE(SetupErrorText(static_cast<SetupError>(200)).empty());
}
