#include "JpegImages.h"

#include <cmath>
#include <csetjmp>
#include <cstdio>  // jpeglib.h needs FILE

#include <jpeglib.h>

namespace pdfrender {

namespace {

// libjpeg reports a fatal error by calling error_exit, which must not return: it jumps back into
// DecodeInto. Corrupt-data warnings are noted: such a picture is left to MuPDF, whose handling
// of damaged data the page must show.
struct JpegErrors {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
  int damaged;
};

JpegErrors* ErrorsOf(j_common_ptr info) {
  return reinterpret_cast<JpegErrors*>(info->err);
}

void OnError(j_common_ptr info) {
  std::longjmp(ErrorsOf(info)->jump, 1);
}

void OnMessage(j_common_ptr info, int level) {
  if (level < 0) ErrorsOf(info)->damaged = 1;
}

struct Picture {
  const unsigned char* data;
  unsigned long size;
  int width, height, components;
  int colorTransform;  // as the PDF gives it: -1 unset, 0 none, 1 YCbCr
  int reduction;       // log2 of the DCT scaling
};

// Decodes the picture into pixels of outWidth x outHeight; 0 when every row was decoded cleanly,
// 1 when the picture is to be left to MuPDF. Holds nothing with a destructor: libjpeg's errors
// unwind by longjmp; kept out of line so that the jump can clobber none of the caller's variables.
[[gnu::noinline]] int DecodeInto(const Picture& picture, int outWidth, int outHeight,
                                 unsigned char* pixels, std::ptrdiff_t stride) {
  jpeg_decompress_struct info;
  JpegErrors errors;
  info.err = jpeg_std_error(&errors.manager);
  errors.manager.error_exit = OnError;
  errors.manager.emit_message = OnMessage;
  errors.damaged = 0;
  if (setjmp(errors.jump)) {
    jpeg_destroy_decompress(&info);
    return 1;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, picture.data, picture.size);
  jpeg_read_header(&info, TRUE);
  int refused = static_cast<int>(info.image_width) != picture.width ||
                static_cast<int>(info.image_height) != picture.height ||
                info.num_components != picture.components;
  if (!refused && picture.components == 3) {
    // The PDF's ColorTransform (default: YCbCr) holds unless an Adobe marker says otherwise;
    // where the two disagree, MuPDF's reading decides.
    const int transform = picture.colorTransform == 0 ? 0 : 1;
    if (info.saw_Adobe_marker && (info.Adobe_transform != 0) != (transform != 0)) refused = 1;
    info.jpeg_color_space = transform ? JCS_YCbCr : JCS_RGB;
    info.out_color_space = JCS_RGB;
  } else if (!refused) {
    info.out_color_space = JCS_GRAYSCALE;
  }
  if (refused) {
    jpeg_destroy_decompress(&info);
    return 1;
  }
  info.scale_num = 1;
  info.scale_denom = 1u << picture.reduction;
  jpeg_start_decompress(&info);
  if (static_cast<int>(info.output_width) != outWidth ||
      static_cast<int>(info.output_height) != outHeight ||
      info.output_components != picture.components) {
    jpeg_destroy_decompress(&info);
    return 1;
  }
  while (info.output_scanline < info.output_height && !errors.damaged) {
    JSAMPROW rows[16];
    const JDIMENSION first = info.output_scanline;
    JDIMENSION count = info.output_height - first;
    if (count > 16) count = 16;
    for (JDIMENSION i = 0; i < count; ++i) rows[i] = pixels + (first + i) * stride;
    if (jpeg_read_scanlines(&info, rows, count) == 0) errors.damaged = 1;
  }
  if (!errors.damaged) jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return errors.damaged;
}

// The picture's pixels as MuPDF would paint them unchanged: eight bits of grey or RGB, no decode
// array, no colour key, no orientation of its own.
bool Plain(fz_context* ctx, const fz_image* image) {
  if (image->bpc != 8 || image->imagemask || image->use_colorkey || image->use_decode ||
      image->decoded || image->orientation > 1 || !image->colorspace)
    return false;
  const enum fz_colorspace_type type = fz_colorspace_type(ctx, image->colorspace);
  return (image->n == 3 && type == FZ_COLORSPACE_RGB) ||
         (image->n == 1 && type == FZ_COLORSPACE_GRAY);
}

// As MuPDF chooses its subsampling: the largest DCT scaling (down to 1/8) that keeps the picture
// larger than the device area it covers, with two pixels to spare for grid fitting.
int Reduction(const fz_image* image, fz_matrix ctm) {
  const double across = std::ceil(std::hypot(ctm.a, ctm.b));
  const double down = std::ceil(std::hypot(ctm.c, ctm.d));
  int reduction = 0;
  while (reduction < 3 && (image->w >> (reduction + 1)) >= across + 2 &&
         (image->h >> (reduction + 1)) >= down + 2)
    ++reduction;
  return reduction;
}

// The decoded pixels as an image that paints like the original; takes the pixmap over. Out of
// line: MuPDF's error handling jumps, and must clobber none of the caller's variables.
[[gnu::noinline]] fz_image* ImageOf(fz_context* ctx, fz_pixmap* pixmap, fz_image* original) {
  fz_image* decoded = nullptr;
  fz_var(decoded);
  fz_try(ctx) {
    decoded = fz_new_image_from_pixmap(ctx, pixmap, original->mask);
    decoded->interpolate = original->interpolate;
    decoded->xres = original->xres;
    decoded->yres = original->yres;
  }
  fz_always(ctx) {
    fz_drop_pixmap(ctx, pixmap);
  }
  fz_catch(ctx) {
    fz_rethrow(ctx);
  }
  return decoded;
}

}  // namespace

JpegImages::~JpegImages() {
  Release();
}

void JpegImages::Hook(fz_context* ctx, fz_device* drawDevice) {
  ctx_ = ctx;
  drawFill_ = drawDevice->fill_image;
  if (!drawFill_) return;
  fz_set_user_context(ctx, this);
  drawDevice->fill_image = Fill;
}

void JpegImages::Release() {
  for (std::size_t i = 0; i < used_; ++i) {
    fz_drop_image(ctx_, entries_[i].decoded);
    fz_drop_image(ctx_, entries_[i].original);
  }
  used_ = 0;
  bytes_ = 0;
}

void JpegImages::Fill(fz_context* ctx, fz_device* device, fz_image* image, fz_matrix ctm,
                      float alpha, fz_color_params params) {
  auto* self = static_cast<JpegImages*>(fz_user_context(ctx));
  fz_image* decoded = self->Decoded(image, ctm);
  self->drawFill_(ctx, device, decoded ? decoded : image, ctm, alpha, params);
}

fz_image* JpegImages::Decoded(fz_image* image, fz_matrix ctm) {
  fz_compressed_buffer* compressed = fz_compressed_image_buffer(ctx_, image);
  if (!compressed || compressed->params.type != FZ_IMAGE_JPEG || !compressed->buffer ||
      !Plain(ctx_, image))
    return nullptr;
  const int reduction = Reduction(image, ctm);
  for (std::size_t i = 0; i < used_; ++i) {
    if (entries_[i].original == image && entries_[i].reduction == reduction)
      return entries_[i].decoded;
  }
  const int divisor = 1 << reduction;
  const int width = (image->w + divisor - 1) / divisor;
  const int height = (image->h + divisor - 1) / divisor;
  const std::size_t bytes =
      static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * image->n;
  if (bytes > kMaxDecodedBytes) return nullptr;
  // Room for the new picture: the oldest ones go first.
  while (used_ > 0 && (used_ == kEntries || bytes_ + bytes > kMaxDecodedBytes)) {
    fz_drop_image(ctx_, entries_[0].decoded);
    fz_drop_image(ctx_, entries_[0].original);
    bytes_ -= entries_[0].bytes;
    for (std::size_t i = 1; i < used_; ++i) entries_[i - 1] = entries_[i];
    --used_;
  }

  unsigned char* data = nullptr;
  const std::size_t size = fz_buffer_storage(ctx_, compressed->buffer, &data);
  const Picture picture{data,     static_cast<unsigned long>(size),          image->w, image->h,
                        image->n, compressed->params.u.jpeg.color_transform, reduction};
  fz_pixmap* pixmap = fz_new_pixmap(ctx_, image->colorspace, width, height, nullptr, 0);
  if (DecodeInto(picture, width, height, fz_pixmap_samples(ctx_, pixmap),
                 fz_pixmap_stride(ctx_, pixmap)) != 0) {
    // Left to MuPDF: remembered, so that a picture repeated on the page is tried only once.
    fz_drop_pixmap(ctx_, pixmap);
    entries_.at(used_++) = Entry{fz_keep_image(ctx_, image), reduction, nullptr, 0};
    return nullptr;
  }
  fz_image* decoded = ImageOf(ctx_, pixmap, image);
  entries_.at(used_++) = Entry{fz_keep_image(ctx_, image), reduction, decoded, bytes};
  bytes_ += bytes;
  return decoded;
}

}  // namespace pdfrender
