/*
 * Exposes two C entry points that parse a pdf2image command line and write either one multi-page
 * TIFF or one TIFF per page. Follower wraps an optional progress callback; in the per-page route,
 * a callback returning 0 stops the conversion. Convert parses the line, turns the paths into UTF-8
 * and chooses the route. ConvertPages writes the per-page files all or nothing.
 */
#include "pdf2image/Pdf2Image.h"

#include <exception>
#include <string>

#include "pdf2image/CommandLine.h"
#include "pdfrender/MultipageTiff.h"
#include "pdfrender/PdfDocument.h"
#include "platform/Files.h"
#include "platform/Text.h"

namespace {

// Who follows the conversion page by page; nobody for the plain conversion.
struct Follower {
  Pdf2ImagePagesWritten report = nullptr;
  void* context = nullptr;
  // With no callback this returns true, so a plain conversion never stops early.
  bool Tell(int pagesWritten, int pageCount) const {
    return !report || report(context, pagesWritten, pageCount) != 0;
  }
};

bool ConvertPages(const pdf2image::Command& command, const Follower& follower, std::string* error) {
  auto document = pdfrender::PdfDocument::Open(command.input, "", 24u << 20, error);
  if (!document) return false;
  auto renderer = document->NewRenderer();
  if (!renderer) return false;
  const int pageCount = document->PageCount();
  // The first report gives 0 pages written, so the follower can cancel before any page is
  // rendered.
  if (!follower.Tell(0, pageCount)) return false;
  for (int page = 1; page <= pageCount; ++page) {
    // The renderer counts pages from 0, while the file names count from 1.
    if (!pdfrender::WritePageTiff(*renderer, page - 1, command.dpi,
                                  pdf2image::PagePath(command, page), error) ||
        !follower.Tell(page, pageCount)) {
      // All or nothing: the pages already written go too.
      // (The failure that caused it is the one reported.)
      for (int done = 1; done <= page; ++done)
        (void)platform::RemoveFile(pdf2image::PagePath(command, done));
      return false;
    }
  }
  return true;
}

// Returns 0 on success, 1 when the command line is refused and 2 when the conversion fails; the
// error text is not passed on.
int32_t Convert(const char* commandLine, const Follower& follower) {
  std::string error;
  auto command = pdf2image::ParseCommand(commandLine ? commandLine : "", &error);
  if (!command) return 1;
  // The command line is in the locale's character set; the system takes UTF-8.
  command->input = platform::CodePageToUtf8(command->input);
  command->outputFolder = platform::CodePageToUtf8(command->outputFolder);
  command->prefix = platform::CodePageToUtf8(command->prefix);
  if (command->multipage) {
    pdfrender::ConversionOptions options;
    options.dpi = command->dpi;
    if (follower.report) {
      options.pagesWritten = [&follower](int written, int pages) {
        return follower.Tell(written, pages);
      };
    }
    return pdfrender::ConvertToMultipageTiff(command->input, pdf2image::MultipagePath(*command),
                                             options, &error)
               ? 0
               : 2;
  }
  return ConvertPages(*command, follower, &error) ? 0 : 2;
}

}  // namespace

// The two trailing integers are not read, and any std::exception becomes the return value 3.
extern "C" int32_t Pdf2ImageConvert(const char* commandLine, int32_t, int32_t) {
  try {
    return Convert(commandLine, Follower{});
  } catch (const std::exception&) {
    return 3;  // nothing crosses the library boundary
  }
}

extern "C" int32_t Pdf2ImageConvertFollowed(const char* commandLine,
                                            Pdf2ImagePagesWritten pagesWritten, void* context) {
  try {
    return Convert(commandLine, Follower{pagesWritten, context});
  } catch (const std::exception&) {
    return 3;
  }
}
