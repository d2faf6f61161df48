#pragma once
// How far the HQ engine's conversion has come, shared between the thread that converts and the
// print path, which prints each page of the growing TIFF as soon as it is complete while the
// later pages are still being rendered.
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

class ConversionProgress {
 public:
  // The converter's side: pages complete in the file so far, and the document's page count.
  // False asks the converter to stop.
  bool PagesWritten(int written, int pageCount);
  void Finished(bool succeeded);

  // The print path's side. Waits until page (1-based) is complete, calling whileWaiting about
  // every 100 ms; false when the conversion ended without it.
  bool AwaitPage(int page, const std::function<void()>& whileWaiting);
  // The document's page count; known once a page was awaited.
  int PageCount() const;
  // Stops the converter at its next page and waits until it is done; true when it failed of
  // itself rather than by this stop.
  bool StopAndTellOwnFailure();

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  int written_ = 0;
  int pageCount_ = 0;
  bool finished_ = false;
  bool succeeded_ = false;
  bool cancelled_ = false;
  bool stoppedByCancel_ = false;
};

// Runs the HQ engine's conversion of commandLine on a thread of its own, reporting to progress;
// the destructor stops a conversion that is still running and waits for it.
class ConversionThread {
 public:
  ConversionThread(std::string commandLine, ConversionProgress& progress);
  ~ConversionThread();
  ConversionThread(const ConversionThread&) = delete;
  ConversionThread& operator=(const ConversionThread&) = delete;

 private:
  ConversionProgress& progress_;
  std::thread thread_;
};
