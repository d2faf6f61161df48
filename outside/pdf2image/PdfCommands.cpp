/*
 * Two commands that convert a PDF. ConvertPdf writes every page into one multi-page TIFF and
 * refuses documents longer than pageLimit. RenderPage writes one 1-based page into a TIFF of its
 * own. Both report progress with Say as "pages <written> <count>" and return 0 on success.
 */
#include <memory>
#include <string>

#include "ConversionCommands.h"
#include "pdfrender/MultipageTiff.h"
#include "pdfrender/PdfDocument.h"

namespace spoolconvert {

int ConvertPdf(double dpi, long pageLimit, const std::string& input, const std::string& output) {
  pdfrender::ConversionOptions options;
  options.dpi = dpi;
  long pagesOfDocument = 0;
  // Called as pages are written. Remembering pageCount lets the code after the conversion tell a
  // refused long document from other failures. Returning false stops the conversion.
  options.pagesWritten = [&](int written, int pageCount) {
    pagesOfDocument = pageCount;
    if (pageCount > pageLimit) return false;
    Say("pages " + std::to_string(written) + " " + std::to_string(pageCount));
    return true;
  };
  std::string error;
  if (pdfrender::ConvertToMultipageTiff(input, output, options, &error)) return 0;
  // Exit code 2 marks a document over the limit, for example 60 pages with a pageLimit of 50.
  if (pagesOfDocument > pageLimit) {
    Say("fail pages " + std::to_string(pagesOfDocument));
    return 2;
  }
  return Fail(error);
}

// As the SQ engine renders its page images.
int RenderPage(double dpi, int page, const std::string& input, const std::string& output) {
  std::string error;
  const std::unique_ptr<pdfrender::PdfDocument> document =
      pdfrender::PdfDocument::Open(input, "", pdfrender::ConversionOptions().storeBytes, &error);
  if (!document) return Fail(error);
  if (page < 1 || page > document->PageCount())
    return Fail("there is no page " + std::to_string(page));
  const std::unique_ptr<pdfrender::PageRenderer> renderer = document->NewRenderer();
  if (!renderer) return Fail("no renderer");
  if (!pdfrender::WritePageTiff(*renderer, page - 1, dpi, output, &error)) return Fail(error);
  Say("pages 1 1");
  return 0;
}

}  // namespace spoolconvert
