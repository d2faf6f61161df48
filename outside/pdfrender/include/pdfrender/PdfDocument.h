#pragma once
// A PDF opened with MuPDF and rendered to RGB pixels, by one or more threads at a time.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

struct fz_context;
struct fz_document;

namespace pdfrender {

class BlockAllocator;
class JpegImages;
class PageBuffer;
class PageEncoder;
class PageRenderer;
struct EncodedPage;
struct ListRef;

class PdfDocument {
 public:
  // Opens the PDF at path (UTF-8) with the given password and a cache of decoded images and fonts
  // of at most storeBytes; nullptr (and the reason in error) when it cannot be opened, asks for
  // another password or has no pages. Only the PDF reader is used, whatever the file is named.
  static std::unique_ptr<PdfDocument> Open(const std::string& path, const std::string& password,
                                           std::size_t storeBytes, std::string* error);
  ~PdfDocument();
  PdfDocument(const PdfDocument&) = delete;
  PdfDocument& operator=(const PdfDocument&) = delete;

  int PageCount() const { return pageCount_; }
  // Size of a page (0-based) in points, rotation applied; false when the page cannot be read.
  bool PageSize(int pageIndex, double* width, double* height);
  // A renderer for one thread, with a context of its own; it must not outlive the document.
  std::unique_ptr<PageRenderer> NewRenderer();

 private:
  friend class PageRenderer;
  PdfDocument() = default;

  struct Locks;
  std::unique_ptr<Locks> locks_;
  std::unique_ptr<BlockAllocator> allocator_;
  fz_context* ctx_ = nullptr;
  fz_document* doc_ = nullptr;
  // The document's objects are shared by all renderers: held while a page is loaded and recorded.
  std::mutex documentMutex_;
  // Held while a page with pictures is drawn: its decoded pictures are about page-sized, and two
  // of them at once would double the conversion's peak. The other renderer encodes meanwhile.
  std::mutex pictureMutex_;
  int pageCount_ = 0;
};

class PageRenderer {
 public:
  ~PageRenderer();
  PageRenderer(const PageRenderer&) = delete;
  PageRenderer& operator=(const PageRenderer&) = delete;

  // Renders a page (0-based) as RGB on white at dpi, or at a lower resolution when the page would
  // exceed kMaxPagePixels; the pixels stay valid until the next call, in a buffer that is reused.
  bool Render(int pageIndex, double dpi);
  // Renders a page as Render does (in grey when it paints only neutral grey) and encodes it for
  // the TIFF writer; the code stays valid until the next call or ReleaseCode.
  bool RenderEncoded(int pageIndex, double dpi, EncodedPage& page);
  // Gives the code's memory back once it is written, so that it is not held while the next page
  // is drawn.
  void ReleaseCode();
  int Width() const { return width_; }
  int Height() const { return height_; }
  std::size_t Stride() const { return static_cast<std::size_t>(width_) * 3; }
  const uint8_t* Pixels() const { return pixels_; }
  // The resolution the page was rendered at.
  double Dpi() const { return dpi_; }
  const std::string& Error() const { return error_; }

  // An A3 page at 300 dpi; a larger page is rendered at the resolution that fits, so that one page
  // never takes more than about 110 MB.
  static constexpr double kMaxPagePixels = 36.0e6;

 private:
  friend class PdfDocument;
  PageRenderer(PdfDocument& document, fz_context* ctx);
  struct Layout;
  // Records the page and sizes the page buffer for it.
  bool Record(int pageIndex, double dpi, ListRef& list, Layout& layout);
  // False (with the error) when an allocation failed for good while the page was drawn: MuPDF
  // leaves out what it could not decode, and the page would print without it.
  bool Complete(int pageIndex, uint64_t failuresBefore);

  PdfDocument& document_;
  fz_context* ctx_;
  std::unique_ptr<JpegImages> jpegs_;
  std::unique_ptr<PageEncoder> encoder_;
  std::unique_ptr<PageBuffer> buffer_;  // the page's pixels, grey or RGB
  uint8_t* pixels_ = nullptr;
  int width_ = 0;
  int height_ = 0;
  double dpi_ = 0;
  std::string error_;
};

}  // namespace pdfrender
