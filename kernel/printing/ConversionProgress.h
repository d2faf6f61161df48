#pragma once
// How far the HQ engine's conversion has come, shared between the thread that follows the
// converting helper process and the print path, which prints each page of the growing TIFF as
// soon as it is complete while the later pages are still being rendered.
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "printing/DocumentLimits.h"

class ConversionProgress {
 public:
  // The converter's side: pages complete in the file so far, and the document's page count.
  // False asks the converter to stop.
  bool PagesWritten(int written, int pageCount);
  void Finished(bool succeeded);
  // The same, with the failure of a conversion that went over a limit or could not run.
  void Finished(bool succeeded, DocumentFailure failure);

  // The print path's side. Waits until page (1-based) is complete, calling whileWaiting about
  // every 100 ms; false when the conversion ended without it, or when whileWaiting returned false
  // (a stop: the conversion is then ended at once).
  bool AwaitPage(int page, const std::function<bool()>& whileWaiting);
  // The document's page count; known once a page was awaited.
  int PageCount() const;
  // Stops the converter at its next page and waits until it is done; true when it failed of
  // itself rather than by this stop.
  bool StopAndTellOwnFailure();
  // Whether the print path asked the converter to stop.
  bool Cancelled() const;
  // The failure of a conversion over a limit or that could not run; no line otherwise.
  DocumentFailure Failure() const;

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  int written_ = 0;
  int pageCount_ = 0;
  bool finished_ = false;
  bool succeeded_ = false;
  bool cancelled_ = false;
  bool stoppedByCancel_ = false;
  DocumentFailure failure_;
};

// Runs the HQ engine's conversion in the helper process under the document limits, following it
// on a thread of its own and reporting to progress; the destructor kills a conversion that is
// still running and waits for it.
class ConversionThread {
 public:
  // arguments: the helper's, after its program name; input: the file handed to it as its input
  // (see HelperSource), which must stay open until the conversion has ended.
  ConversionThread(std::vector<std::string> arguments, std::u16string documentName,
                   DocumentLimits limits, ConversionProgress& progress,
                   const platform::File* input = nullptr);
  ~ConversionThread();
  ConversionThread(const ConversionThread&) = delete;
  ConversionThread& operator=(const ConversionThread&) = delete;

 private:
  ConversionProgress& progress_;
  std::thread thread_;
};
