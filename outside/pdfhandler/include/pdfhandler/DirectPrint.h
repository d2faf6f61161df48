#pragma once
// Printing a PDF file as it is, through CUPS's own PDF path.
#include <cstdint>
#include <string>

namespace pdfhandler {

struct PrintOptions {
  bool fitToPaper = true;
  bool autoRotateCenter = true;
  std::string title;  // UTF-8
};

// Submits the file (UTF-8 path) as one application/pdf job: pages firstPage to lastPage on the
// named queue. Returns the job number, or 0 when the job was not accepted; a job whose submission
// failed half-way is cancelled, never left held.
int32_t PrintPdfDirect(const std::string& path, const std::string& printer, int32_t firstPage,
                       int32_t lastPage, const PrintOptions& options);

}  // namespace pdfhandler
