// Drawing on the printer canvas in dots. Pictures become PDF images (a JPEG file or a page
// compressed with Flate, drawn whole, is embedded byte for byte); text is laid out by pango in
// points, so non-square dots do not distort it.
#include <cairo.h>
#include <pango/pangocairo.h>

#include <memory>

#include "canvas/CanvasJob.h"
#include "canvas/FlateCheck.h"
#include "platform/PrinterCanvas.h"

namespace platform {
namespace {

struct SurfaceDeleter {
  void operator()(cairo_surface_t* s) const {
    // Finishing makes the PDF keep its own copy of the pixels, so the picture's memory may be
    // reused for the next page at once.
    cairo_surface_finish(s);
    cairo_surface_destroy(s);
  }
};
using Surface = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;

// cairo keeps mime data until the PDF is written, after the picture is gone: each piece is an
// object of its own that cairo hands back to this function when it is done with it.
template <typename T>
void Release(void* closure) {
  std::unique_ptr<T> owned(static_cast<T*>(closure));
}

template <typename T>
void AttachMime(cairo_surface_t* surface, const char* mimeType, std::unique_ptr<T> owner,
                const std::string& bytes) {
  if (cairo_surface_set_mime_data(surface, mimeType,
                                  reinterpret_cast<const unsigned char*>(bytes.data()),
                                  bytes.size(), Release<T>, owner.get()) == CAIRO_STATUS_SUCCESS) {
    owner.release();
  }
}

Surface PictureSurface(const Bitmap& bitmap, bool whole) {
  // cairo reads the pixels; it writes them only through drawing on this surface, which never
  // happens.
  auto* data = reinterpret_cast<unsigned char*>(const_cast<uint32_t*>(bitmap.Data()));
  Surface surface(cairo_image_surface_create_for_data(data, CAIRO_FORMAT_RGB24, bitmap.Width(),
                                                      bitmap.Height(), bitmap.Width() * 4));
  const EncodedImage* encoded = bitmap.Encoded();
  if (whole && encoded && encoded->mimeType != kFlateImage) {
    auto data = std::make_unique<std::shared_ptr<const std::string>>(encoded->data);
    const std::string& bytes = **data;
    AttachMime(surface.get(), encoded->mimeType.c_str(), std::move(data), bytes);
    if (!encoded->params.empty()) {
      auto params = std::make_unique<std::string>(encoded->params);
      const std::string& text = *params;
      AttachMime(surface.get(), CAIRO_MIME_TYPE_CCITT_FAX_PARAMS, std::move(params), text);
    }
  }
  return surface;
}

// A picture that holds Flate data and is drawn whole goes into the document with that data: cairo
// gets a stand-in on a surface of one pixel, stretched over the picture's place, and the splicer
// the data. cairo so never holds nor copies pixels of the picture's size (it copies a source it
// still refers to when the source goes). False when the picture cannot go so (cairo then
// compresses its pixels).
bool DrawSpliced(CanvasPrinter::Job& job, const Bitmap& picture) {
  const EncodedImage* encoded = picture.Encoded();
  if (!encoded || encoded->mimeType != kFlateImage) return false;
  FlateImage image{picture.Width(),    picture.Height(), encoded->samples, encoded->bits,
                   encoded->predictor, encoded->data,    encoded->inFile};
  // The data goes in unread, so it is decoded first: damaged, it cancels the document. A strip
  // left in its file is checked against its checksum as it goes in instead.
  if (!encoded->inFile) {
    job.damage = FlateDamage(image);
    if (!job.damage.empty()) return true;
  }
  const std::string standIn = job.splicer->StandIn(image);
  if (standIn.empty()) return false;
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1, 1);
  job.pictures.push_back(std::make_unique<SplicedPicture>(surface));
  auto bytes = std::make_unique<std::string>(standIn);
  const std::string& text = *bytes;
  AttachMime(surface, CAIRO_MIME_TYPE_JPEG, std::move(bytes), text);
  cairo_t* cr = job.cr;
  cairo_scale(cr, picture.Width(), picture.Height());
  cairo_set_source_surface(cr, surface, 0, 0);
  cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
  cairo_paint(cr);
  return true;
}

struct LayoutDeleter {
  void operator()(PangoLayout* l) const { g_object_unref(l); }
};
using Layout = std::unique_ptr<PangoLayout, LayoutDeleter>;

// A layout of the text in the canvas font, measured in points.
Layout TextLayout(cairo_t* cr, const Canvas::FontSpec& font, const std::string& text) {
  Layout layout(pango_cairo_create_layout(cr));
  PangoContext* context = pango_layout_get_context(layout.get());
  pango_cairo_context_set_resolution(context, 72.0);
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  pango_cairo_context_set_font_options(context, options);
  cairo_font_options_destroy(options);
  pango_layout_context_changed(layout.get());
  PangoFontDescription* description = pango_font_description_new();
  pango_font_description_set_family(description, font.Name.c_str());
  pango_font_description_set_size(description, font.Size * PANGO_SCALE);
  pango_layout_set_font_description(layout.get(), description);
  pango_font_description_free(description);
  pango_layout_set_text(layout.get(), text.c_str(), static_cast<int>(text.size()));
  return layout;
}

// A context in points for measuring text when no document is open.
struct Measure {
  Measure()
      : surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1, 1)), cr(cairo_create(surface)) {}
  ~Measure() {
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
  }
  cairo_surface_t* surface;
  cairo_t* cr;
};

// A text's logical extent in Pango units of points.
PangoRectangle TextExtent(const Canvas::FontSpec& font, const std::string& text) {
  Measure measure;
  Layout layout = TextLayout(measure.cr, font, text);
  PangoRectangle logical;
  pango_layout_get_extents(layout.get(), nullptr, &logical);
  return logical;
}

}  // namespace

void Canvas::CopyRect(const Rect& dest, const Bitmap& source, const Rect& sourceRect) {
  if (!printer_.CheckDrawing()) return;
  int sw = sourceRect.Right - sourceRect.Left;
  int sh = sourceRect.Bottom - sourceRect.Top;
  int dw = dest.Right - dest.Left;
  int dh = dest.Bottom - dest.Top;
  if (source.Empty() || sw == 0 || sh == 0 || dw == 0 || dh == 0) return;
  bool whole =
      sourceRect.Left == 0 && sourceRect.Top == 0 && sw == source.Width() && sh == source.Height();
  cairo_t* cr = printer_.job_->cr;
  cairo_save(cr);
  cairo_rectangle(cr, dest.Left, dest.Top, dw, dh);
  cairo_clip(cr);
  cairo_translate(cr, dest.Left, dest.Top);
  cairo_scale(cr, static_cast<double>(dw) / sw, static_cast<double>(dh) / sh);
  if (!(whole && CopyMode == CanvasCopyMode::SrcCopy && DrawSpliced(*printer_.job_, source))) {
    // Pixels not decoded yet are decoded now; damaged, they cancel the document.
    if (Result<void> decoded = source.Decode(); !decoded) {
      cairo_restore(cr);
      printer_.FailDrawing(decoded.error());
      return;
    }
    Surface surface = PictureSurface(source, whole);
    cairo_set_source_surface(cr, surface.get(), -sourceRect.Left, -sourceRect.Top);
    cairo_set_operator(
        cr, CopyMode == CanvasCopyMode::SrcAnd ? CAIRO_OPERATOR_MULTIPLY : CAIRO_OPERATOR_OVER);
    cairo_paint(cr);
    surface.reset();
  }
  printer_.job_->pageDrawn = true;
  cairo_restore(cr);
  if (!printer_.job_->damage.empty()) {
    printer_.FailDrawing(Error{ErrorCode::Damaged, 0, std::move(printer_.job_->damage)});
    return;
  }
  printer_.CheckDrawing();
}

void Canvas::TextOut(int x, int y, const std::string& text) {
  if (!printer_.CheckDrawing()) return;
  CanvasPrinter::Job& job = *printer_.job_;
  cairo_t* cr = job.cr;
  cairo_save(cr);
  // Text in points from the cell's corner, so it keeps its shape whatever the dots' aspect.
  cairo_identity_matrix(cr);
  Layout layout = TextLayout(cr, Font, text);
  PangoRectangle logical;
  pango_layout_get_extents(layout.get(), nullptr, &logical);
  double px = x * 72.0 / job.dpiX;
  double py = y * 72.0 / job.dpiY;
  // The cell is filled white first, as the canvas's default brush does.
  cairo_rectangle(cr, px, py, static_cast<double>(logical.width) / PANGO_SCALE,
                  static_cast<double>(logical.height) / PANGO_SCALE);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_fill(cr);
  cairo_set_source_rgb(cr, 0, 0, 0);
  cairo_move_to(cr, px, py);
  pango_cairo_show_layout(cr, layout.get());
  job.pageDrawn = true;
  cairo_restore(cr);
  printer_.CheckDrawing();
}

int Canvas::TextWidth(const std::string& text) {
  const int dpi = printer_.job_ ? printer_.job_->dpiX : printer_.dpiX_;
  return static_cast<int>(
      static_cast<double>(TextExtent(Font, text).width) / PANGO_SCALE * dpi / 72.0 + 0.5);
}

int Canvas::TextHeight(const std::string& text) {
  const int dpi = printer_.job_ ? printer_.job_->dpiY : printer_.dpiY_;
  return static_cast<int>(
      static_cast<double>(TextExtent(Font, text).height) / PANGO_SCALE * dpi / 72.0 + 0.5);
}

}  // namespace platform

#if defined(__SANITIZE_ADDRESS__)
// fontconfig keeps its configuration and font caches for the whole process and frees nothing at
// exit; the leak checker of sanitizer builds is told so, for fontconfig's own allocations only.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n";
}
#endif
