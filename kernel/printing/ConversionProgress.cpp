#include "printing/ConversionProgress.h"

#include <chrono>
#include <cstdint>
#include <utility>

#include "pdf2image/Pdf2Image.h"

bool ConversionProgress::PagesWritten(int written, int pageCount) {
  std::lock_guard<std::mutex> lock(mutex_);
  written_ = written;
  pageCount_ = pageCount;
  changed_.notify_all();
  if (cancelled_) stoppedByCancel_ = true;
  return !cancelled_;
}

void ConversionProgress::Finished(bool succeeded) {
  std::lock_guard<std::mutex> lock(mutex_);
  finished_ = true;
  // A conversion that reports success has written every page it announced.
  succeeded_ = succeeded && written_ == pageCount_;
  changed_.notify_all();
}

bool ConversionProgress::AwaitPage(int page, const std::function<void()>& whileWaiting) {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    // Pages reported before a failure are gone with the file: only success keeps them.
    if (finished_) return succeeded_ && page <= written_;
    if (page <= written_) return true;
    if (changed_.wait_for(lock, std::chrono::milliseconds(100)) == std::cv_status::timeout &&
        whileWaiting) {
      lock.unlock();
      whileWaiting();
      lock.lock();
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
  changed_.wait(lock, [this] { return finished_; });
  return !succeeded_ && !stoppedByCancel_;
}

namespace {

int32_t TellProgress(void* context, int32_t pagesWritten, int32_t pageCount) {
  return static_cast<ConversionProgress*>(context)->PagesWritten(pagesWritten, pageCount) ? 1 : 0;
}

}  // namespace

ConversionThread::ConversionThread(std::string commandLine, ConversionProgress& progress)
    : progress_(progress) {
  thread_ = std::thread([line = std::move(commandLine), &progress] {
    const int32_t result = Pdf2ImageConvertFollowed(line.c_str(), TellProgress, &progress);
    progress.Finished(result == 0);
  });
}

ConversionThread::~ConversionThread() {
  progress_.StopAndTellOwnFailure();
  thread_.join();
}
