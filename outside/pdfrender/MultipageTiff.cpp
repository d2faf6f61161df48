#include "pdfrender/MultipageTiff.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "pdfrender/PdfDocument.h"
#include "pdfrender/TiffPageWriter.h"
#include "platform/Files.h"

namespace pdfrender {

namespace {

bool RemoveOld(const std::string& path, std::string* error) {
  // Whether the file is gone is what counts, whatever the removal said.
  if (platform::FileExists(path)) (void)platform::RemoveFile(path);
  if (platform::FileExists(path)) {
    if (error) *error = "cannot remove the old " + path;
    return false;
  }
  return true;
}

// The pages' order in the file is the document's: pages are handed out in order, rendered and
// encoded in parallel, and each thread waits for its page's turn to be written.
class PagePipeline {
 public:
  PagePipeline(PdfDocument& document, TiffPageWriter& writer, int pageCount, double dpi,
               const std::function<bool(int, int)>& pagesWritten)
      : document_(document),
        writer_(writer),
        pageCount_(pageCount),
        dpi_(dpi),
        pagesWritten_(pagesWritten) {}

  void Run(int threads) {
    std::vector<std::thread> helpers;
    for (int t = 1; t < threads; ++t) {
      try {
        helpers.emplace_back([this] { Work(); });
      } catch (const std::exception&) {
        break;  // fewer threads only make it slower
      }
    }
    Work();
    for (auto& helper : helpers) helper.join();
  }

  bool Failed() const { return failed_; }
  const std::string& Error() const { return error_; }

 private:
  void Fail(const std::string& why) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!failed_) error_ = why;
    failed_ = true;
    turn_.notify_all();
  }

  void Work() {
    try {
      auto renderer = document_.NewRenderer();
      if (!renderer) return Fail("cannot create a render context");
      EncodedPage page;
      for (;;) {
        int index;
        {
          std::lock_guard<std::mutex> lock(mutex_);
          if (failed_ || nextPage_ >= pageCount_) return;
          index = nextPage_++;
        }
        if (!renderer->RenderEncoded(index, dpi_, page)) return Fail(renderer->Error());
        std::unique_lock<std::mutex> lock(mutex_);
        turn_.wait(lock, [&] { return failed_ || nextToWrite_ == index; });
        if (failed_) return;
        // Only the page whose turn it is writes, so the lock is not needed while it does.
        lock.unlock();
        const bool written = writer_.WritePage(page, index, pageCount_);
        if (!written) return Fail(writer_.Error());
        renderer->ReleaseCode();
        // Still this page's turn: the follower hears of the pages in their order.
        if (pagesWritten_ && !pagesWritten_(index + 1, pageCount_)) {
          return Fail("the conversion was stopped after page " + std::to_string(index + 1));
        }
        lock.lock();
        ++nextToWrite_;
        turn_.notify_all();
      }
    } catch (const std::exception& e) {
      Fail(std::string("conversion stopped: ") + e.what());
    }
  }

  PdfDocument& document_;
  TiffPageWriter& writer_;
  const int pageCount_;
  const double dpi_;
  const std::function<bool(int, int)>& pagesWritten_;
  std::mutex mutex_;
  std::condition_variable turn_;
  int nextPage_ = 0;
  int nextToWrite_ = 0;
  bool failed_ = false;
  std::string error_;
};

// A classic TIFF ends at 4 GiB; beyond what the first page suggests, 64-bit offsets are used.
bool NeedsBigTiff(PdfDocument& document, double dpi) {
  double width = 0, height = 0;
  if (!document.PageSize(0, &width, &height)) return false;
  const double pagePixels =
      std::min(width * dpi / 72.0 * height * dpi / 72.0, PageRenderer::kMaxPagePixels);
  const double worstBytes = pagePixels * 3.0 * 1.01 * document.PageCount();
  return worstBytes > 3.8e9;
}

}  // namespace

bool ConvertToMultipageTiff(const std::string& pdfPath, const std::string& tiffPath,
                            const ConversionOptions& options, std::string* error) {
  if (!RemoveOld(tiffPath, error)) return false;
  auto document = PdfDocument::Open(pdfPath, "", options.storeBytes, error);
  if (!document) return false;
  const int pageCount = document->PageCount();
  auto writer =
      TiffPageWriter::Create(tiffPath, NeedsBigTiff(*document, options.dpi), error,
                             options.pagesWritten ? TiffPageWriter::Placement::Growing
                                                  : TiffPageWriter::Placement::WhenComplete);
  if (!writer) return false;
  if (options.pagesWritten && !options.pagesWritten(0, pageCount)) {
    if (error) *error = "the conversion was stopped before the first page";
    return false;  // the writer removes its file
  }
  PagePipeline pipeline(*document, *writer, pageCount, options.dpi, options.pagesWritten);
  pipeline.Run(std::clamp(options.threads, 1, pageCount));
  if (pipeline.Failed()) {
    if (error) *error = pipeline.Error();
    return false;  // the writer removes its unfinished file
  }
  if (!writer->Commit()) {
    if (error) *error = writer->Error();
    return false;
  }
  return true;
}

bool WritePageTiff(PageRenderer& renderer, int pageIndex, double dpi, const std::string& tiffPath,
                   std::string* error) {
  if (!RemoveOld(tiffPath, error)) return false;
  EncodedPage page;
  if (!renderer.RenderEncoded(pageIndex, dpi, page)) {
    if (error) *error = renderer.Error();
    return false;
  }
  auto writer = TiffPageWriter::Create(tiffPath, false, error);
  if (!writer) return false;
  if (!writer->WritePage(page, 0, 1) || !writer->Commit()) {
    if (error) *error = writer->Error();
    return false;
  }
  return true;
}

}  // namespace pdfrender
