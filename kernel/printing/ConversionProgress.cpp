/*
 * The helper's conversion is followed on a thread of its own, which reads "pages" and "fail" lines
 * from the helper and reports them to a shared ConversionProgress, while the print path waits on
 * that same object page by page. One mutex guards every field, and one condition variable wakes
 * waiters at each page report and at the end. A cancel travels one way: the print path sets
 * cancelled_, through AwaitPage's callback or StopAndTellOwnFailure, and the follower thread sees
 * it and stops the helper. FollowHelper calls Finished both when the start fails and at the normal
 * end, and that call is what lets StopAndTellOwnFailure's wait return.
 */
#include "printing/ConversionProgress.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <utility>

#include "platform/LimitedProcess.h"
#include "platform/Text.h"

// Returning false once cancelled lets the follower stop the helper. Setting stoppedByCancel_ here
// means a failed end that follows counts as caused by the stop, not as the converter's own
// failure.
bool ConversionProgress::PagesWritten(int written, int pageCount) {
  std::lock_guard<std::mutex> lock(mutex_);
  written_ = written;
  pageCount_ = pageCount;
  changed_.notify_all();
  if (cancelled_) stoppedByCancel_ = true;
  return !cancelled_;
}

void ConversionProgress::Finished(bool succeeded) {
  Finished(succeeded, {});
}

void ConversionProgress::Finished(bool succeeded, DocumentFailure failure) {
  std::lock_guard<std::mutex> lock(mutex_);
  finished_ = true;
  // A conversion that reports success has written every page it announced.
  succeeded_ = succeeded && written_ == pageCount_;
  failure_ = std::move(failure);
  changed_.notify_all();
}

bool ConversionProgress::AwaitPage(int page, const std::function<bool()>& whileWaiting) {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    // Pages reported before a failure are gone with the file: only success keeps them.
    if (finished_) return succeeded_ && page <= written_;
    if (page <= written_) return true;
    // Only a timeout calls whileWaiting; a notify just loops back and checks the page again.
    if (changed_.wait_for(lock, std::chrono::milliseconds(100)) == std::cv_status::timeout &&
        whileWaiting) {
      // The lock is released around whileWaiting so the follower can go on reporting pages, and so
      // the callback may call locking members such as Cancelled without deadlock.
      lock.unlock();
      const bool goOn = whileWaiting();
      lock.lock();
      if (!goOn) {
        cancelled_ = true;
        stoppedByCancel_ = true;
        return false;
      }
    }
  }
}

int ConversionProgress::PageCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return pageCount_;
}

bool ConversionProgress::StopAndTellOwnFailure() {
  std::unique_lock<std::mutex> lock(mutex_);
  cancelled_ = true;
  // This wait ends only when Finished is called. The result is true only when the run did not
  // succeed and no stop was recorded by PagesWritten or AwaitPage.
  changed_.wait(lock, [this] { return finished_; });
  return !succeeded_ && !stoppedByCancel_;
}

bool ConversionProgress::Cancelled() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return cancelled_;
}

DocumentFailure ConversionProgress::Failure() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return failure_;
}

namespace {

// "pages <written> <count>"
bool ReadPages(const std::string& line, int* written, int* count) {
  // sscanf returns the number of fields it converted, so a line counts only with both numbers:
  // "pages 3 10" gives written 3 and count 10.
  return std::sscanf(line.c_str(), "pages %d %d", written, count) == 2;
}

// Reads the helper's output in slices of 100 ms, so a cancel is noticed within about that time
// even while the helper writes nothing.
void FollowHelper(const std::vector<std::string>& arguments, const std::u16string& documentName,
                  const DocumentLimits& limits, ConversionProgress& progress,
                  const platform::File* input) {
  auto started =
      platform::LimitedProcess::Start(ConverterProgram(), arguments, limits.ForProcess(), input);
  if (!started) {
    progress.Finished(false, {u"ERROR " + documentName + u" is not converted: " +
                              platform::Utf8ToUtf16(started.error().text)});
    return;
  }
  platform::LimitedProcess& helper = **started;
  // Keeps the last "fail" line seen; LimitedRunFailure chooses its ERROR wording from it.
  std::optional<ConverterFailure> said;
  while (!helper.OutputEnded()) {
    // A stop or a failed print ends the conversion at once, not at its next page.
    if (progress.Cancelled()) helper.Stop();
    const std::optional<std::string> line = helper.ReadLine(100);
    if (!line) continue;
    int written = 0;
    int count = 0;
    if (ReadPages(*line, &written, &count)) {
      if (!progress.PagesWritten(written, count)) helper.Stop();
    } else if (auto failure = ConverterFailure::FromLine(*line)) {
      said = std::move(failure);
    }
  }
  const platform::ProcessEnd end = helper.Wait();
  // Only a normal exit with code 0 counts as success here; Finished also requires that every
  // announced page was written.
  const bool succeeded = end.how == platform::ProcessEnd::How::Exited && end.exitCode == 0;
  progress.Finished(succeeded, LimitedRunFailure(documentName, limits, end, said));
}

}  // namespace

ConversionThread::ConversionThread(std::vector<std::string> arguments, std::u16string documentName,
                                   DocumentLimits limits, ConversionProgress& progress,
                                   const platform::File* input)
    : progress_(progress) {
  // The lambda holds progress by reference and input by pointer, so both must outlive the thread;
  // the destructor joins before either can go.
  thread_ = std::thread([args = std::move(arguments), name = std::move(documentName), limits,
                         &progress, input] { FollowHelper(args, name, limits, progress, input); });
}

ConversionThread::~ConversionThread() {
  // Stops first, then joins: a join alone would wait for a conversion that might run on until its
  // time limit.
  progress_.StopAndTellOwnFailure();
  thread_.join();
}
