/*
 * Submits a PDF file unchanged to a CUPS queue. The destination and its info are looked up, a job
 * is created with the page range, scaling and rotation options, and then the file is streamed as
 * one application/pdf document. The deleters free the CUPS objects and close the file on every
 * return, and a failure after the job exists cancels it.
 */
#include "pdfhandler/DirectPrint.h"

#include <cups/cups.h>

#include <cstdio>
#include <memory>
#include <vector>

namespace pdfhandler {

namespace {

struct DestDeleter {
  void operator()(cups_dest_t* dest) const { cupsFreeDests(1, dest); }
};
struct InfoDeleter {
  void operator()(cups_dinfo_t* info) const { cupsFreeDestInfo(info); }
};
struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

// The job's options as CUPS takes them.
class JobOptions {
 public:
  ~JobOptions() { cupsFreeOptions(count_, options_); }
  // cupsAddOption may move the array, so count_ and options_ are replaced together on every call.
  void Add(const char* name, const std::string& value) {
    count_ = cupsAddOption(name, value.c_str(), count_, &options_);
  }
  int Count() const { return count_; }
  cups_option_t* Options() const { return options_; }

 private:
  int count_ = 0;
  cups_option_t* options_ = nullptr;
};

}  // namespace

int32_t PrintPdfDirect(const std::string& path, const std::string& printer, int32_t firstPage,
                       int32_t lastPage, const PrintOptions& options) {
  if (firstPage < 1 || lastPage < firstPage) return 0;
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
  if (!file) return 0;
  std::unique_ptr<cups_dest_t, DestDeleter> dest(
      cupsGetNamedDest(CUPS_HTTP_DEFAULT, printer.c_str(), nullptr));
  if (!dest) return 0;
  std::unique_ptr<cups_dinfo_t, InfoDeleter> info(cupsCopyDestInfo(CUPS_HTTP_DEFAULT, dest.get()));
  if (!info) return 0;

  JobOptions job;
  // For example, pages 3 to 5 give "3-5". lastPage is passed on as given, not capped at the
  // document's page count.
  job.Add("page-ranges", std::to_string(firstPage) + "-" + std::to_string(lastPage));
  job.Add("print-scaling", options.fitToPaper ? "fit" : "none");
  // CUPS turns and centres pages on the paper unless told not to.
  if (!options.autoRotateCenter) job.Add("nopdfAutoRotate", "true");

  int jobId = 0;
  if (cupsCreateDestJob(CUPS_HTTP_DEFAULT, dest.get(), info.get(), &jobId, options.title.c_str(),
                        job.Count(), job.Options()) != IPP_STATUS_OK ||
      jobId <= 0)
    return 0;
  // Cancelling keeps a broken job off the queue. It returns 0 so that each failure path can end
  // with return cancel().
  const auto cancel = [&] {
    cupsCancelDestJob(CUPS_HTTP_DEFAULT, dest.get(), jobId);
    return 0;
  };
  if (cupsStartDestDocument(CUPS_HTTP_DEFAULT, dest.get(), info.get(), jobId, options.title.c_str(),
                            CUPS_FORMAT_PDF, 0, nullptr, 1) != HTTP_STATUS_CONTINUE)
    return cancel();
  // The file is uploaded in 64 KiB chunks. Any write that does not answer HTTP_STATUS_CONTINUE
  // ends the upload.
  std::vector<char> buffer(64 * 1024);
  bool written = true;
  std::size_t total = 0;
  for (;;) {
    const std::size_t got = std::fread(buffer.data(), 1, buffer.size(), file.get());
    if (got == 0) break;
    total += got;
    if (cupsWriteRequestData(CUPS_HTTP_DEFAULT, buffer.data(), got) != HTTP_STATUS_CONTINUE) {
      written = false;
      break;
    }
  }
  // A read error or an empty file counts as failure, but the document is still finished before the
  // job is cancelled.
  if (std::ferror(file.get()) || total == 0) written = false;
  const ipp_status_t finished = cupsFinishDestDocument(CUPS_HTTP_DEFAULT, dest.get(), info.get());
  if (!written || finished != IPP_STATUS_OK) return cancel();
  return jobId;
}

}  // namespace pdfhandler
