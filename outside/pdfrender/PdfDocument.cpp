#include "pdfrender/PdfDocument.h"

#include "BlockAllocator.h"
#include "JpegImages.h"
#include "PageBuffer.h"
#include "PageEncoder.h"
#include "pdfrender/TiffPageWriter.h"

#include <mupdf/fitz.h>
#include <mupdf/pdf.h>

#include <cmath>
#include <cstring>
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

// True when a graphics state of the resources, or of the forms, patterns and Type 3 fonts they
// use, blends with anything but the Normal mode; also when the resources nest too deep or too
// wide to tell. Throws MuPDF errors.
bool BlendsAbnormally(fz_context* ctx, pdf_obj* mode) {
  if (!mode) return false;
  const char* name = pdf_to_name(ctx, mode);
  return std::strcmp(name, "Normal") != 0 && std::strcmp(name, "Compatible") != 0;
}

bool UsesBlendModes(fz_context* ctx, pdf_obj* resources, int depth, int* budget) {
  if (!resources) return false;
  if (depth > 8 || --*budget < 0) return true;
  pdf_obj* states = pdf_dict_get(ctx, resources, PDF_NAME(ExtGState));
  for (int i = 0, n = pdf_dict_len(ctx, states); i < n; ++i) {
    pdf_obj* mode = pdf_dict_get(ctx, pdf_dict_get_val(ctx, states, i), PDF_NAME(BM));
    if (pdf_is_array(ctx, mode)) mode = pdf_array_get(ctx, mode, 0);
    if (BlendsAbnormally(ctx, mode)) return true;
  }
  const pdf_obj* kinds[] = {PDF_NAME(XObject), PDF_NAME(Pattern), PDF_NAME(Font)};
  for (const pdf_obj* kind : kinds) {
    pdf_obj* entries = pdf_dict_get(ctx, resources, const_cast<pdf_obj*>(kind));
    for (int i = 0, n = pdf_dict_len(ctx, entries); i < n; ++i) {
      pdf_obj* entry = pdf_dict_get_val(ctx, entries, i);
      if (UsesBlendModes(ctx, pdf_dict_get(ctx, entry, PDF_NAME(Resources)), depth + 1, budget))
        return true;
      pdf_obj* shadingState = pdf_dict_get(ctx, entry, PDF_NAME(ExtGState));
      pdf_obj* mode = pdf_dict_get(ctx, shadingState, PDF_NAME(BM));
      if (BlendsAbnormally(ctx, mode)) return true;
    }
  }
  return false;
}

// A page marked as a transparency group is drawn into a page-sized pixmap of its own and then
// blended onto the page. Over opaque white paper that changes nothing unless the page blends with
// modes other than Normal or knocks out: such a page keeps its group, every other page is drawn
// directly, which saves a third of the time and a page buffer per thread.
void DropNeedlessPageGroup(fz_context* ctx, fz_page* page) {
  pdf_page* pdfPage = pdf_page_from_fz_page(ctx, page);
  if (!pdfPage || !pdfPage->transparency) return;
  pdf_obj* group = pdf_dict_get(ctx, pdfPage->obj, PDF_NAME(Group));
  if (pdf_dict_get_bool(ctx, group, PDF_NAME(K))) return;
  int budget = 2000;
  if (!UsesBlendModes(ctx, pdf_page_resources(ctx, pdfPage), 0, &budget)) pdfPage->transparency = 0;
}

int RecordPage(fz_context* ctx, fz_document* doc, int index, fz_display_list** list,
               fz_rect* bounds, char* reason, size_t reasonSize) {
  fz_page* page = nullptr;
  int status = 0;
  fz_var(status);
  fz_var(page);
  fz_try(ctx) {
    page = fz_load_page(ctx, doc, index);
    DropNeedlessPageGroup(ctx, page);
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

int DrawList(fz_context* ctx, fz_display_list* list, fz_irect box, fz_matrix ctm, int gray,
             unsigned char* samples, JpegImages* jpegs, char* reason, size_t reasonSize) {
  fz_pixmap* pixmap = nullptr;
  fz_device* device = nullptr;
  int status = 0;
  fz_var(status);
  fz_var(pixmap);
  fz_var(device);
  fz_try(ctx) {
    pixmap = fz_new_pixmap_with_bbox_and_data(ctx, gray ? fz_device_gray(ctx) : fz_device_rgb(ctx),
                                              box, nullptr, 0, samples);
    fz_clear_pixmap_with_value(ctx, pixmap, 0xFF);
    device = fz_new_draw_device(ctx, fz_identity, pixmap);
    jpegs->Hook(ctx, device);
    // Images are sampled, not smoothed, as print renderers do unless a PDF asks for
    // interpolation: smoothing a photograph that is scaled down a little cost a third of its page.
    fz_enable_device_hints(ctx, device, FZ_DONT_INTERPOLATE_IMAGES);
    fz_run_display_list(ctx, list, device, ctm, fz_infinite_rect, nullptr);
    fz_close_device(ctx, device);
  }
  fz_always(ctx) {
    fz_drop_device(ctx, device);
    fz_drop_pixmap(ctx, pixmap);
    jpegs->Release();
  }
  fz_catch(ctx) {
    fz_strlcpy(reason, fz_caught_message(ctx), reasonSize);
    status = 1;
  }
  return status;
}

// A device that only notes what a page paints: pictures (images, image masks, shadings) and
// colours other than neutral grey.
struct InkFinder {
  fz_device super;
  int pictures;
  int colour;
};

InkFinder* FinderOf(fz_device* device) {
  return reinterpret_cast<InkFinder*>(device);
}

// Grey colours, and RGB colours with three equal components, come out the same on a grey page.
// Anything else (CMYK, spot colours, indexed) is taken for colour.
void NoteColour(fz_context* ctx, fz_device* device, fz_colorspace* space, const float* colour) {
  if (!space || !colour) {
    FinderOf(device)->colour = 1;
    return;
  }
  switch (fz_colorspace_type(ctx, space)) {
    case FZ_COLORSPACE_GRAY:
      return;
    case FZ_COLORSPACE_RGB:
    case FZ_COLORSPACE_BGR:
      if (colour[0] == colour[1] && colour[1] == colour[2]) return;
      break;
    default:
      break;
  }
  FinderOf(device)->colour = 1;
}

// Type 3 glyphs may paint colours of their own, which the text's colour does not tell.
void NoteText(fz_context* ctx, fz_device* device, const fz_text* text, fz_colorspace* space,
              const float* colour) {
  NoteColour(ctx, device, space, colour);
  for (const fz_text_span* span = text->head; span; span = span->next) {
    if (fz_font_t3_procs(ctx, span->font)) FinderOf(device)->colour = 1;
  }
}

void FoundFill(fz_context* ctx, fz_device* device, const fz_path*, int, fz_matrix,
               fz_colorspace* space, const float* colour, float, fz_color_params) {
  NoteColour(ctx, device, space, colour);
}
void FoundStroke(fz_context* ctx, fz_device* device, const fz_path*, const fz_stroke_state*,
                 fz_matrix, fz_colorspace* space, const float* colour, float, fz_color_params) {
  NoteColour(ctx, device, space, colour);
}
void FoundFillText(fz_context* ctx, fz_device* device, const fz_text* text, fz_matrix,
                   fz_colorspace* space, const float* colour, float, fz_color_params) {
  NoteText(ctx, device, text, space, colour);
}
void FoundStrokeText(fz_context* ctx, fz_device* device, const fz_text* text,
                     const fz_stroke_state*, fz_matrix, fz_colorspace* space, const float* colour,
                     float, fz_color_params) {
  NoteText(ctx, device, text, space, colour);
}
void FoundShade(fz_context*, fz_device* device, fz_shade*, fz_matrix, float, fz_color_params) {
  FinderOf(device)->pictures = 1;
}
void FoundImage(fz_context*, fz_device* device, fz_image*, fz_matrix, float, fz_color_params) {
  FinderOf(device)->pictures = 1;
}
void FoundImageMask(fz_context*, fz_device* device, fz_image*, fz_matrix, fz_colorspace*,
                    const float*, float, fz_color_params) {
  FinderOf(device)->pictures = 1;
}
void FoundClipImageMask(fz_context*, fz_device* device, fz_image*, fz_matrix, fz_rect) {
  FinderOf(device)->pictures = 1;
}

// Sets *gray when the page paints nothing but neutral grey lines, fills and text, and *pictures
// when it paints images or shadings.
int PaintsOnlyGrey(fz_context* ctx, fz_display_list* list, int* gray, int* pictures, char* reason,
                   size_t reasonSize) {
  fz_device* device = nullptr;
  int status = 0;
  fz_var(status);
  fz_var(device);
  fz_try(ctx) {
    device = fz_new_device_of_size(ctx, sizeof(InkFinder));
    InkFinder* finder = FinderOf(device);
    finder->pictures = 0;
    finder->colour = 0;
    device->fill_path = FoundFill;
    device->stroke_path = FoundStroke;
    device->fill_text = FoundFillText;
    device->stroke_text = FoundStrokeText;
    device->fill_shade = FoundShade;
    device->fill_image = FoundImage;
    device->fill_image_mask = FoundImageMask;
    device->clip_image_mask = FoundClipImageMask;
    fz_run_display_list(ctx, list, device, fz_identity, fz_infinite_rect, nullptr);
    fz_close_device(ctx, device);
    *gray = !finder->pictures && !finder->colour;
    *pictures = finder->pictures;
  }
  fz_always(ctx) {
    fz_drop_device(ctx, device);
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
  document->allocator_ = std::make_unique<BlockAllocator>();
  document->ctx_ =
      fz_new_context(document->allocator_->Functions(), &document->locks_->context, storeBytes);
  if (!document->ctx_) {
    if (error) *error = "cannot create a render context";
    return nullptr;
  }
  fz_set_warning_callback(document->ctx_, Quiet, nullptr);
  fz_set_error_callback(document->ctx_, Quiet, nullptr);
  // Every page rendered here goes to a printer: text is set in solid dots, as a printer's own
  // rasteriser sets it, not with the grey edges meant for screens, which a printer can only
  // dither. Solid text also compresses to about half. Renderers inherit this from the context.
  fz_set_text_aa_level(document->ctx_, 0);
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

PageRenderer::PageRenderer(PdfDocument& document, fz_context* ctx)
    : document_(document),
      ctx_(ctx),
      jpegs_(std::make_unique<JpegImages>()),
      encoder_(std::make_unique<PageEncoder>()),
      buffer_(std::make_unique<PageBuffer>()) {}

PageRenderer::~PageRenderer() {
  jpegs_.reset();
  fz_drop_context(ctx_);
}

// The list holds shared fonts and images: it is dropped under MuPDF's own locks, not ours.
struct ListRef {
  fz_context* ctx;
  fz_display_list* list = nullptr;
  ~ListRef() { fz_drop_display_list(ctx, list); }
};

struct PageRenderer::Layout {
  fz_irect box;
  double scale;
};

bool PageRenderer::Record(int pageIndex, double dpi, ListRef& list, Layout& layout) {
  char reason[256] = "";
  fz_rect bounds{};
  {
    std::lock_guard<std::mutex> lock(document_.documentMutex_);
    if (RecordPage(ctx_, document_.doc_, pageIndex, &list.list, &bounds, reason, sizeof reason) !=
        0) {
      error_ = "page " + std::to_string(pageIndex + 1) + ": " + reason;
      return false;
    }
  }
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
  // Room for the RGB page; a grey page uses the first third.
  const std::size_t bytes = static_cast<std::size_t>(width) * 3 * static_cast<std::size_t>(height);
  if (!buffer_->Reserve(bytes)) {
    error_ = "no memory for page " + std::to_string(pageIndex + 1);
    return false;
  }
  width_ = width;
  height_ = height;
  pixels_ = nullptr;
  dpi_ = scale * 72.0;
  layout.box = box;
  layout.scale = scale;
  return true;
}

bool PageRenderer::Render(int pageIndex, double dpi) {
  ListRef list{ctx_};
  const uint64_t failures = document_.allocator_->Failures();
  Layout layout{};
  if (!Record(pageIndex, dpi, list, layout)) return false;
  char reason[256] = "";
  uint8_t* pixels = buffer_->Data();
  if (DrawList(ctx_, list.list, layout.box, fz_scale(layout.scale, layout.scale), 0, pixels,
               jpegs_.get(), reason, sizeof reason) != 0) {
    error_ = "page " + std::to_string(pageIndex + 1) + ": " + reason;
    return false;
  }
  if (!Complete(pageIndex, failures)) return false;
  pixels_ = pixels;
  return true;
}

bool PageRenderer::RenderEncoded(int pageIndex, double dpi, EncodedPage& page) {
  ListRef list{ctx_};
  const uint64_t failures = document_.allocator_->Failures();
  Layout layout{};
  if (!Record(pageIndex, dpi, list, layout)) return false;
  char reason[256] = "";
  int gray = 0;
  int pictures = 0;
  if (PaintsOnlyGrey(ctx_, list.list, &gray, &pictures, reason, sizeof reason) != 0) {
    error_ = "page " + std::to_string(pageIndex + 1) + ": " + reason;
    return false;
  }
  // A page of black text and grey lines (most documents) is drawn in grey: a third of the bytes
  // to clear, paint, look at and compress.
  uint8_t* pixels = buffer_->Data();
  {
    std::unique_lock<std::mutex> gate(document_.pictureMutex_, std::defer_lock);
    if (pictures) gate.lock();
    if (DrawList(ctx_, list.list, layout.box, fz_scale(layout.scale, layout.scale), gray, pixels,
                 jpegs_.get(), reason, sizeof reason) != 0) {
      error_ = "page " + std::to_string(pageIndex + 1) + ": " + reason;
      return false;
    }
  }
  if (!Complete(pageIndex, failures)) return false;
  pixels_ = nullptr;  // the encoder may change them
  if (!encoder_->Encode(pixels, width_, height_, gray ? 1 : 3, pictures != 0, dpi_, page)) {
    error_ = "no memory to encode page " + std::to_string(pageIndex + 1);
    return false;
  }
  return true;
}

bool PageRenderer::Complete(int pageIndex, uint64_t failuresBefore) {
  if (document_.allocator_->Failures() == failuresBefore) return true;
  error_ = "page " + std::to_string(pageIndex + 1) +
           ": out of memory, a picture or font of it could not be decoded";
  return false;
}

void PageRenderer::ReleaseCode() {
  encoder_->ReleaseCode();
}

}  // namespace pdfrender
