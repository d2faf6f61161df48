#include "pdfrender/PdfDocument.h"

#include <mupdf/fitz.h>
#include <mupdf/pdf.h>

#include <cmath>
#include <new>

namespace pdfrender {

// MuPDF's own locks for the caches its contexts share.
struct PdfDocument::Locks {
  std::mutex mutexes[FZ_LOCK_MAX];
  fz_locks_context context{this, Lock, Unlock};
  static void Lock(void* user, int lock) { static_cast<Locks*>(user)->mutexes[lock].lock(); }
  static void Unlock(void* user, int lock) { static_cast<Locks*>(user)->mutexes[lock].unlock(); }
};

namespace {

// Damaged files make MuPDF report every repair; the caller reports the one failure that counts.
void Quiet(void*, const char*) {}

// The functions below hold no C++ objects with destructors: MuPDF's errors unwind by longjmp.

int OpenPdf(fz_context* ctx, const char* path, const char* password, fz_document** out, int* pages,
            char* reason, size_t reasonSize) {
  fz_stream* stream = nullptr;
  fz_document* doc = nullptr;
  int status = 0;
  fz_var(status);
  fz_var(stream);
  fz_var(doc);
  fz_try(ctx) {
    stream = fz_open_file(ctx, path);
    doc = &pdf_open_document_with_stream(ctx, stream)->super;
    if (fz_needs_password(ctx, doc) && !fz_authenticate_password(ctx, doc, password)) {
      fz_strlcpy(reason, "the document needs another password", reasonSize);
      status = 1;
    } else {
      *pages = fz_count_pages(ctx, doc);
    }
  }
  fz_always(ctx) {
    fz_drop_stream(ctx, stream);
  }
  fz_catch(ctx) {
    fz_strlcpy(reason, fz_caught_message(ctx), reasonSize);
    status = 1;
  }
  if (status != 0) {
    fz_drop_document(ctx, doc);
    return status;
  }
  *out = doc;
  return 0;
}

int RecordPage(fz_context* ctx, fz_document* doc, int index, fz_display_list** list,
               fz_rect* bounds, char* reason, size_t reasonSize) {
  fz_page* page = nullptr;
  int status = 0;
  fz_var(status);
  fz_var(page);
  fz_try(ctx) {
    page = fz_load_page(ctx, doc, index);
    *bounds = fz_bound_page(ctx, page);
    *list = fz_new_display_list_from_page(ctx, page);
  }
  fz_always(ctx) {
    fz_drop_page(ctx, page);
  }
  fz_catch(ctx) {
    fz_strlcpy(reason, fz_caught_message(ctx), reasonSize);
    status = 1;
  }
  return status;
}

int DrawList(fz_context* ctx, fz_display_list* list, fz_irect box, fz_matrix ctm,
             unsigned char* samples, char* reason, size_t reasonSize) {
  fz_pixmap* pixmap = nullptr;
  fz_device* device = nullptr;
  int status = 0;
  fz_var(status);
  fz_var(pixmap);
  fz_var(device);
  fz_try(ctx) {
    pixmap = fz_new_pixmap_with_bbox_and_data(ctx, fz_device_rgb(ctx), box, nullptr, 0, samples);
    fz_clear_pixmap_with_value(ctx, pixmap, 0xFF);
    device = fz_new_draw_device(ctx, fz_identity, pixmap);
    fz_run_display_list(ctx, list, device, ctm, fz_infinite_rect, nullptr);
    fz_close_device(ctx, device);
  }
  fz_always(ctx) {
    fz_drop_device(ctx, device);
    fz_drop_pixmap(ctx, pixmap);
  }
  fz_catch(ctx) {
    fz_strlcpy(reason, fz_caught_message(ctx), reasonSize);
    status = 1;
  }
  return status;
}

}  // namespace

std::unique_ptr<PdfDocument> PdfDocument::Open(const std::string& path, const std::string& password,
                                               std::size_t storeBytes, std::string* error) {
  std::unique_ptr<PdfDocument> document(new PdfDocument());
  document->locks_ = std::make_unique<Locks>();
  document->ctx_ = fz_new_context(nullptr, &document->locks_->context, storeBytes);
  if (!document->ctx_) {
    if (error) *error = "cannot create a render context";
    return nullptr;
  }
  fz_set_warning_callback(document->ctx_, Quiet, nullptr);
  fz_set_error_callback(document->ctx_, Quiet, nullptr);
  char reason[256] = "";
  int pages = 0;
  if (OpenPdf(document->ctx_, path.c_str(), password.c_str(), &document->doc_, &pages, reason,
              sizeof reason) != 0) {
    if (error) *error = path + ": " + reason;
    return nullptr;
  }
  if (pages < 1) {
    if (error) *error = path + ": the document has no pages";
    return nullptr;
  }
  document->pageCount_ = pages;
  return document;
}

PdfDocument::~PdfDocument() {
  if (ctx_) {
    fz_drop_document(ctx_, doc_);
    fz_drop_context(ctx_);
  }
}

bool PdfDocument::PageSize(int pageIndex, double* width, double* height) {
  std::lock_guard<std::mutex> lock(documentMutex_);
  fz_display_list* list = nullptr;
  fz_rect bounds{};
  char reason[256] = "";
  if (RecordPage(ctx_, doc_, pageIndex, &list, &bounds, reason, sizeof reason) != 0) return false;
  fz_drop_display_list(ctx_, list);
  *width = bounds.x1 - bounds.x0;
  *height = bounds.y1 - bounds.y0;
  return true;
}

std::unique_ptr<PageRenderer> PdfDocument::NewRenderer() {
  fz_context* clone = fz_clone_context(ctx_);
  if (!clone) return nullptr;
  return std::unique_ptr<PageRenderer>(new PageRenderer(*this, clone));
}

PageRenderer::~PageRenderer() {
  fz_drop_context(ctx_);
}

bool PageRenderer::Render(int pageIndex, double dpi) {
  char reason[256] = "";
  fz_display_list* list = nullptr;
  fz_rect bounds{};
  {
    std::lock_guard<std::mutex> lock(document_.documentMutex_);
    if (RecordPage(ctx_, document_.doc_, pageIndex, &list, &bounds, reason, sizeof reason) != 0) {
      error_ = "page " + std::to_string(pageIndex + 1) + ": " + reason;
      return false;
    }
  }
  // The list holds shared fonts and images: it is dropped under MuPDF's own locks, not ours.
  struct ListRef {
    fz_context* ctx;
    fz_display_list* list;
    ~ListRef() { fz_drop_display_list(ctx, list); }
  } listRef{ctx_, list};

  double scale = dpi / 72.0;
  fz_irect box = fz_round_rect(fz_transform_rect(bounds, fz_scale(scale, scale)));
  double pixels = double(box.x1 - box.x0) * double(box.y1 - box.y0);
  if (pixels > kMaxPagePixels) {
    scale *= std::sqrt(kMaxPagePixels / pixels) * 0.999;
    box = fz_round_rect(fz_transform_rect(bounds, fz_scale(scale, scale)));
  }
  const int width = box.x1 - box.x0;
  const int height = box.y1 - box.y0;
  if (width < 1 || height < 1) {
    error_ = "page " + std::to_string(pageIndex + 1) + " is empty";
    return false;
  }
  const std::size_t bytes = static_cast<std::size_t>(width) * 3 * static_cast<std::size_t>(height);
  if (bytes > capacity_) {
    buffer_.reset();
    capacity_ = 0;
    buffer_.reset(new (std::nothrow) uint8_t[bytes]);
    if (!buffer_) {
      error_ = "no memory for page " + std::to_string(pageIndex + 1);
      return false;
    }
    capacity_ = bytes;
  }
  if (DrawList(ctx_, list, box, fz_scale(scale, scale), buffer_.get(), reason, sizeof reason) !=
      0) {
    error_ = "page " + std::to_string(pageIndex + 1) + ": " + reason;
    return false;
  }
  width_ = width;
  height_ = height;
  dpi_ = scale * 72.0;
  return true;
}

}  // namespace pdfrender
