#include "pdfhandler/DirectPrint.h"

#include <windows.h>
#include <winspool.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "PagePlacement.h"
#include "pdfrender/PdfDocument.h"
#include "platform/Text.h"

namespace pdfhandler {

namespace {

// One document at a time: the engine prints one job after the other.
constexpr std::size_t kStoreBytes = 24u << 20;

std::wstring Wide(const std::string& utf8) {
  const std::u16string text = platform::Utf8ToUtf16(utf8);
  return std::wstring(text.begin(), text.end());
}

struct DcDeleter {
  void operator()(HDC dc) const { DeleteDC(dc); }
};
using PrinterDc = std::unique_ptr<std::remove_pointer_t<HDC>, DcDeleter>;

// The rendered RGB page as a top-down 24-bit DIB (BGR, rows padded to four bytes), turned a
// quarter clockwise when asked.
std::vector<uint8_t> ToDib(const pdfrender::PageRenderer& page, bool turned, int* width,
                           int* height) {
  const int w = page.Width();
  const int h = page.Height();
  *width = turned ? h : w;
  *height = turned ? w : h;
  const std::size_t stride = (static_cast<std::size_t>(*width) * 3 + 3) & ~std::size_t{3};
  std::vector<uint8_t> dib(stride * static_cast<std::size_t>(*height));
  const uint8_t* pixels = page.Pixels();
  for (int y = 0; y < h; ++y) {
    const uint8_t* row = pixels + page.Stride() * static_cast<std::size_t>(y);
    for (int x = 0; x < w; ++x) {
      // Clockwise: the source's top row becomes the right-hand column.
      const int dx = turned ? h - 1 - y : x;
      const int dy = turned ? x : y;
      uint8_t* out = dib.data() + stride * static_cast<std::size_t>(dy) + std::size_t(dx) * 3;
      out[0] = row[x * 3 + 2];
      out[1] = row[x * 3 + 1];
      out[2] = row[x * 3];
    }
  }
  return dib;
}

bool PrintPage(HDC dc, pdfrender::PdfDocument& document, pdfrender::PageRenderer& renderer,
               int pageIndex, const Paper& paper, const PrintOptions& options) {
  double widthPt = 0;
  double heightPt = 0;
  if (!document.PageSize(pageIndex, &widthPt, &heightPt)) return false;
  const Placement place = Place(widthPt, heightPt, paper, options);
  if (!renderer.Render(pageIndex, place.dpi)) return false;
  int dibWidth = 0;
  int dibHeight = 0;
  const std::vector<uint8_t> dib = ToDib(renderer, place.turned, &dibWidth, &dibHeight);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = dibWidth;
  info.bmiHeader.biHeight = -dibHeight;  // top-down rows
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 24;
  info.bmiHeader.biCompression = BI_RGB;
  if (StartPage(dc) <= 0) return false;
  SetStretchBltMode(dc, HALFTONE);
  const int drawn = StretchDIBits(dc, place.x, place.y, place.width, place.height, 0, 0, dibWidth,
                                  dibHeight, dib.data(), &info, DIB_RGB_COLORS, SRCCOPY);
  return EndPage(dc) > 0 && drawn != 0 && drawn != static_cast<int>(GDI_ERROR);
}

}  // namespace

// Windows prints on the printer's device context: each page is rendered at the device's
// resolution and drawn as one picture, with the settings the printer holds (its DEVMODE).
int32_t PrintPdfDirect(const std::string& path, const std::string& printer, int32_t firstPage,
                       int32_t lastPage, const PrintOptions& options) {
  if (firstPage < 1 || lastPage < firstPage) return 0;
  std::unique_ptr<pdfrender::PdfDocument> document =
      pdfrender::PdfDocument::Open(path, "", kStoreBytes, nullptr);
  if (!document || firstPage > document->PageCount()) return 0;
  const int32_t last = std::min(lastPage, static_cast<int32_t>(document->PageCount()));
  std::unique_ptr<pdfrender::PageRenderer> renderer = document->NewRenderer();
  if (!renderer) return 0;

  // The printer is opened first: an unknown name fails here, and Wine's spooler sets up the
  // printers it takes from CUPS only when a process opens one (in a new prefix, a device context
  // made before that finds no driver: error 126).
  std::wstring name = Wide(printer);
  HANDLE opened = nullptr;
  if (!OpenPrinterW(name.data(), &opened, nullptr)) return 0;
  ClosePrinter(opened);
  PrinterDc dc(CreateDCW(L"WINSPOOL", name.c_str(), nullptr, nullptr));
  if (!dc) return 0;
  Paper paper{GetDeviceCaps(dc.get(), HORZRES), GetDeviceCaps(dc.get(), VERTRES),
              GetDeviceCaps(dc.get(), LOGPIXELSX), GetDeviceCaps(dc.get(), LOGPIXELSY)};
  if (paper.width <= 0 || paper.height <= 0 || paper.dpiX <= 0 || paper.dpiY <= 0) return 0;

  const std::wstring title = Wide(options.title);
  DOCINFOW doc{};
  doc.cbSize = sizeof doc;
  doc.lpszDocName = title.c_str();
  const int jobId = StartDocW(dc.get(), &doc);
  if (jobId <= 0) return 0;
  for (int32_t page = firstPage; page <= last; ++page) {
    if (!PrintPage(dc.get(), *document, *renderer, page - 1, paper, options)) {
      // Nothing of a half-printed document is left in the queue.
      AbortDoc(dc.get());
      return 0;
    }
  }
  if (EndDoc(dc.get()) <= 0) return 0;
  return jobId;
}

}  // namespace pdfhandler
