// The platform's outcome types: a result hands out only what it holds, an error says whether
// trying again can help, and a scope guard cleans up on every way out.
#include <gtest/gtest.h>

#include <cerrno>
#include <stdexcept>
#include <string>

#include "platform/Error.h"
#include "platform/Result.h"
#include "platform/ScopeExit.h"

namespace {

using platform::Error;
using platform::ErrorCode;
using platform::Result;

// Returns either an Error or a std::string directly, so both must convert implicitly to
// Result<std::string>.
Result<std::string> Named(bool ok) {
  if (!ok) return Error{ErrorCode::NotFound, ENOENT, "no such file"};
  return std::string("spool.txt");
}

TEST(ResultTest, HandsOutOnlyTheAlternativeItHolds) {
  Result<std::string> good = Named(true);
  ASSERT_TRUE(good.ok());
  EXPECT_TRUE(static_cast<bool>(good));
  EXPECT_EQ(good.value(), "spool.txt");
  EXPECT_EQ(*good, "spool.txt");
  EXPECT_EQ(good->size(), 9u);
  // Asking a successful result for its error throws std::logic_error instead of giving an empty
  // error.
  EXPECT_THROW((void)good.error(), std::logic_error);

  Result<std::string> bad = Named(false);
  ASSERT_FALSE(bad.ok());
  EXPECT_FALSE(static_cast<bool>(bad));
  EXPECT_EQ(bad.error().code, ErrorCode::NotFound);
  EXPECT_EQ(bad.error().systemCode, ENOENT);
  EXPECT_EQ(bad.error().text, "no such file");
  // Every way of reaching the value, including * and ->, throws on a result that holds an error;
  // value_or is the way that does not throw.
  EXPECT_THROW((void)bad.value(), std::logic_error);
  EXPECT_THROW((void)*bad, std::logic_error);
  EXPECT_THROW((void)bad->size(), std::logic_error);
  EXPECT_EQ(bad.value_or("fallback"), "fallback");
  EXPECT_EQ(Named(true).value_or("fallback"), "spool.txt");
}

TEST(ResultTest, VoidResultIsSuccessUnlessItHoldsAnError) {
  // A default-constructed Result<void> counts as success.
  Result<void> done;
  EXPECT_TRUE(done.ok());
  EXPECT_THROW((void)done.error(), std::logic_error);

  Result<void> failed = Error{ErrorCode::Refused, 0, "printer \"x\" is not accepting jobs"};
  EXPECT_FALSE(failed);
  EXPECT_EQ(failed.error().code, ErrorCode::Refused);
  EXPECT_EQ(failed.error().text, "printer \"x\" is not accepting jobs");
}

TEST(ErrorTest, SystemErrorsAreClassedAsPermanentOrTransient) {
  struct Case {
    int systemCode;
    ErrorCode code;
    bool permanent;
  };
  // Running out of space, an existing name, a busy resource, an interrupted call and an I/O error
  // all count as not permanent, so a retry may help. Some system codes share one ErrorCode, such
  // as EACCES and EPERM, and EINTR with EBUSY.
  const Case cases[] = {
      {ENAMETOOLONG, ErrorCode::NameTooLong, true},
      {ENOENT, ErrorCode::NotFound, true},
      {EACCES, ErrorCode::AccessDenied, true},
      {EPERM, ErrorCode::AccessDenied, true},
      {EROFS, ErrorCode::ReadOnlyFileSystem, true},
      {ENOTDIR, ErrorCode::NotAFolder, true},
      {ENOSPC, ErrorCode::NoSpace, false},
      {EDQUOT, ErrorCode::NoSpace, false},
      {EEXIST, ErrorCode::Exists, false},
      {EBUSY, ErrorCode::Busy, false},
      {EINTR, ErrorCode::Busy, false},
      {EIO, ErrorCode::Other, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.systemCode);
    const Error e = platform::SystemError(c.systemCode);
    EXPECT_EQ(e.code, c.code);
    EXPECT_EQ(e.systemCode, c.systemCode);
    EXPECT_EQ(e.Permanent(), c.permanent);
    // Without a text of its own, SystemError takes the text that ErrorText gives for the code.
    EXPECT_EQ(e.text, platform::ErrorText(c.systemCode));
  }
  // Errors without a system error number: the spooler's kinds never count as permanent.
  EXPECT_FALSE((Error{ErrorCode::SpoolerUnreachable, 0, "x"}).Permanent());
  EXPECT_FALSE((Error{ErrorCode::PrinterNotFound, 0, "x"}).Permanent());
  // A text passed as the second argument replaces that standard text.
  EXPECT_EQ(platform::SystemError(ENOENT, "cannot open x").text, "cannot open x");
}

TEST(ScopeExitTest, CleansUpOnReturnAndOnExceptionButNotWhenReleased) {
  int cleanups = 0;
  {
    platform::ScopeExit guard([&] { ++cleanups; });
  }
  EXPECT_EQ(cleanups, 1);

  // The guard's cleanup also runs while the exception leaves the block, which raises the count to
  // 2.
  EXPECT_THROW(
      {
        platform::ScopeExit guard([&] { ++cleanups; });
        throw std::runtime_error("disk full");
      },
      std::runtime_error);
  EXPECT_EQ(cleanups, 2);

  {
    platform::ScopeExit guard([&] { ++cleanups; });
    // After Release the cleanup is dropped, so the count stays at 2.
    guard.Release();
  }
  EXPECT_EQ(cleanups, 2);
}

}  // namespace
