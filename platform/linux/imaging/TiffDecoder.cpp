// TIFF through libtiff, one page at a time: every compression libtiff reads (CCITT G3/G4, LZW,
// Deflate, JPEG, PackBits …), strips and tiles, any photometric interpretation it converts to RGB.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <tiffio.h>

#include "imaging/ImageFault.h"
#include "imaging/TiffFile.h"
#include "imaging/TiffFilePage.h"
#include "platform/ImageReader.h"

namespace platform {
namespace {

// libtiff's own allocations for one strip or tile are capped; a corrupt header cannot make it
// ask for gigabytes.
constexpr tmsize_t kMaxSingleAlloc = 512 * 1024 * 1024;

int CollectError(TIFF*, void* user, const char* module, const char* fmt, va_list ap) {
  auto* text = static_cast<std::string*>(user);
  if (text->empty()) {
    char buffer[512];
    std::vsnprintf(buffer, sizeof buffer, fmt, ap);
    *text = std::string(module ? module : "libtiff") + ": " + buffer;
  }
  return 1;
}

int IgnoreWarning(TIFF*, void*, const char*, const char*, va_list) {
  return 1;
}

struct MemoryFile {
  const uint8_t* data;
  std::size_t size;
  toff_t pos;
};

tmsize_t MemRead(thandle_t h, void* buffer, tmsize_t n) {
  auto* f = static_cast<MemoryFile*>(h);
  if (n < 0 || f->pos >= f->size) return 0;
  std::size_t count =
      std::min(static_cast<std::size_t>(n), f->size - static_cast<std::size_t>(f->pos));
  std::memcpy(buffer, f->data + f->pos, count);
  f->pos += count;
  return static_cast<tmsize_t>(count);
}
tmsize_t MemWrite(thandle_t, void*, tmsize_t) {
  return 0;
}
toff_t MemSeek(thandle_t h, toff_t offset, int whence) {
  auto* f = static_cast<MemoryFile*>(h);
  toff_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? f->pos : f->size;
  f->pos = base + offset;
  return f->pos;
}
int MemClose(thandle_t) {
  return 0;
}
toff_t MemSize(thandle_t h) {
  return static_cast<MemoryFile*>(h)->size;
}
int MemMap(thandle_t, void**, toff_t*) {
  return 0;
}
void MemUnmap(thandle_t, void*, toff_t) {}

struct OptionsDeleter {
  void operator()(TIFFOpenOptions* o) const { TIFFOpenOptionsFree(o); }
};

std::unique_ptr<TIFFOpenOptions, OptionsDeleter> MakeOptions(std::string& error) {
  std::unique_ptr<TIFFOpenOptions, OptionsDeleter> options(TIFFOpenOptionsAlloc());
  TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), kMaxSingleAlloc);
  TIFFOpenOptionsSetErrorHandlerExtR(options.get(), CollectError, &error);
  TIFFOpenOptionsSetWarningHandlerExtR(options.get(), IgnoreWarning, nullptr);
  return options;
}

Error Fault(const std::string& error, const std::string& fallback) {
  return ImageFault("TIFF file: " + (error.empty() ? fallback : error));
}

int Dpi(float value, uint16_t unit) {
  if (!(value > 0.0f) || value > 100000.0f) return 0;
  double dpi = unit == RESUNIT_CENTIMETER ? value * 2.54 : value;
  return static_cast<int>(dpi + 0.5);
}

// A fax page held in one strip can go into a PDF as it is (CCITT data), instead of as pixels.
void KeepFaxData(TIFF* tif, uint32_t width, uint32_t height, Bitmap& into) {
  uint16_t compression = 0, bits = 0, samples = 0, photometric = 0, fillOrder = FILLORDER_MSB2LSB;
  uint16_t orientation = ORIENTATION_TOPLEFT;
  uint32_t g3Options = 0;
  TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
  TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
  TIFFGetFieldDefaulted(tif, TIFFTAG_FILLORDER, &fillOrder);
  TIFFGetFieldDefaulted(tif, TIFFTAG_ORIENTATION, &orientation);
  if (!TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric)) return;
  if ((compression != COMPRESSION_CCITTFAX4 && compression != COMPRESSION_CCITTFAX3) || bits != 1 ||
      samples != 1 || photometric != PHOTOMETRIC_MINISWHITE || orientation != ORIENTATION_TOPLEFT ||
      TIFFIsTiled(tif) || TIFFNumberOfStrips(tif) != 1) {
    return;
  }
  std::string params = "Columns=" + std::to_string(width) + " Rows=" + std::to_string(height);
  if (compression == COMPRESSION_CCITTFAX4) {
    params += " K=-1";
  } else {
    TIFFGetFieldDefaulted(tif, TIFFTAG_GROUP3OPTIONS, &g3Options);
    if (g3Options & GROUP3OPT_UNCOMPRESSED) return;
    params += (g3Options & GROUP3OPT_2DENCODING) ? " K=1" : " K=0";
    params += " EndOfLine=true";
    if (g3Options & GROUP3OPT_FILLBITS) params += " EncodedByteAlign=true";
  }
  tmsize_t size = TIFFRawStripSize(tif, 0);
  if (size <= 0 || size > kMaxSingleAlloc) return;
  auto data = std::make_shared<std::string>(static_cast<std::size_t>(size), '\0');
  if (TIFFReadRawStrip(tif, 0, data->data(), size) != size) return;
  // PDF reads fax data most significant bit first.
  if (fillOrder == FILLORDER_LSB2MSB) {
    TIFFReverseBits(reinterpret_cast<uint8_t*>(data->data()), size);
  }
  EncodedImage encoded;
  encoded.mimeType = "image/g3fax";
  encoded.data = std::move(data);
  encoded.params = params;
  into.SetEncoded(std::move(encoded));
}

// A page of 8-bit grey or RGB, or of 1-bit black and white, held in one Deflate strip can go into
// a PDF as it is (the HQ engine writes its pages so). Its pixels are decoded only if something asks
// for them; a print document that embeds the strip checks it before the document is complete.
// False when the page is to be decoded as any other.
Result<bool> KeepFlateData(TIFF* tif, uint32_t width, uint32_t height, Bitmap& into,
                           int64_t maxPixels, bool ownConversion) {
  uint16_t compression = 0, bits = 0, samples = 0, photometric = 0, planar = PLANARCONFIG_CONTIG;
  uint16_t orientation = ORIENTATION_TOPLEFT, predictor = PREDICTOR_NONE, extra = 0;
  uint16_t format = SAMPLEFORMAT_UINT, fillOrder = FILLORDER_MSB2LSB;
  uint16_t* extraTypes = nullptr;
  TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
  TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
  TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
  TIFFGetFieldDefaulted(tif, TIFFTAG_ORIENTATION, &orientation);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &format);
  TIFFGetFieldDefaulted(tif, TIFFTAG_EXTRASAMPLES, &extra, &extraTypes);
  TIFFGetFieldDefaulted(tif, TIFFTAG_FILLORDER, &fillOrder);
  if (!TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric)) return false;
  if (compression != COMPRESSION_ADOBE_DEFLATE && compression != COMPRESSION_DEFLATE) return false;
  TIFFGetFieldDefaulted(tif, TIFFTAG_PREDICTOR, &predictor);
  const bool grey = samples == 1 && photometric == PHOTOMETRIC_MINISBLACK;
  const bool rgb = samples == 3 && photometric == PHOTOMETRIC_RGB;
  const int pdfPredictor = predictor == PREDICTOR_HORIZONTAL ? 2 : 1;
  // Strips of the other bit order are stored with every byte reversed, Deflate code included.
  if (!(grey || rgb) || extra != 0 || format != SAMPLEFORMAT_UINT ||
      planar != PLANARCONFIG_CONTIG || orientation != ORIENTATION_TOPLEFT ||
      fillOrder != FILLORDER_MSB2LSB ||
      (predictor != PREDICTOR_NONE && predictor != PREDICTOR_HORIZONTAL) ||
      FlateRowBytes(static_cast<int>(width), samples, bits, pdfPredictor) == 0 ||
      TIFFIsTiled(tif) || TIFFNumberOfStrips(tif) != 1) {
    return false;
  }
  const tmsize_t size = TIFFRawStripSize(tif, 0);
  if (size <= 0 || size > kMaxSingleAlloc) return false;
  EncodedImage encoded;
  encoded.mimeType = kFlateImage;
  encoded.samples = samples;
  encoded.bits = bits;
  encoded.predictor = pdfPredictor;
  char* description = nullptr;
  uint64_t* offsets = nullptr;
  if (ownConversion && TIFFGetField(tif, TIFFTAG_IMAGEDESCRIPTION, &description) && description &&
      TIFFGetField(tif, TIFFTAG_STRIPOFFSETS, &offsets) && offsets) {
    // A page of our own stays in its file until the document takes it, checked as it is read.
    encoded.inFile = std::make_shared<StripInFile>(
        StripInFile{TIFFFileName(tif), offsets[0], static_cast<uint64_t>(size), description});
  } else {
    auto data = std::make_shared<std::string>(static_cast<std::size_t>(size), '\0');
    if (TIFFReadRawStrip(tif, 0, data->data(), size) != size) return false;
    encoded.data = std::move(data);
  }
  if (Result<void> set = into.SetUndecoded(static_cast<int>(width), static_cast<int>(height),
                                           std::move(encoded), maxPixels);
      !set)
    return set.error();
  return true;
}

}  // namespace

namespace {

struct RgbaImageEnd {
  void operator()(TIFFRGBAImage* image) const { TIFFRGBAImageEnd(image); }
};

// Converts a page through libtiff's own colour conversion, for any layout it reads.
struct RgbaImage {
  // Began() tells whether libtiff can convert the page; failure says why not.
  RgbaImage(TIFF* tif, const std::string& error) {
    char message[1024] = "";
    if (!TIFFRGBAImageBegin(&image, tif, 1, message)) {
      failure = Fault(error, message);
      return;
    }
    end.reset(&image);
    image.req_orientation = ORIENTATION_TOPLEFT;
  }
  bool Began() const { return end != nullptr; }
  RgbaImage(const RgbaImage&) = delete;
  RgbaImage& operator=(const RgbaImage&) = delete;
  TIFFRGBAImage image{};
  std::unique_ptr<TIFFRGBAImage, RgbaImageEnd> end;
  Error failure;
};

// A page stored in one strip, read one row at a time (libtiff decodes a strip in sequence),
// keeping every kx-th pixel of every ky-th row: memory follows the page, not the strip. False
// for layouts whose rows cannot be converted one by one (planes stored apart, subsampled YCbCr):
// those are read whole.
Result<bool> ReadReducedRows(TIFF* tif, std::string& error, uint32_t width, uint32_t height, int kx,
                             int ky, int64_t maxPixels, Bitmap& into) {
  if (TIFFIsTiled(tif) || static_cast<int64_t>(width) > maxPixels) return false;
  RgbaImage rgba(tif, error);
  if (!rgba.Began()) return rgba.failure;
  TIFFRGBAImage& image = rgba.image;
  if (!image.isContig || image.photometric == PHOTOMETRIC_YCBCR || !image.put.contig) return false;
  const uint64_t lineSize = TIFFScanlineSize64(tif);
  if (lineSize == 0 || lineSize > static_cast<uint64_t>(kMaxSingleAlloc))
    return Fault("", TooLargeText(width, height, maxPixels));
  // The same turns TIFFRGBAImageGet makes for a page shown top left.
  const uint16_t o = image.orientation;
  const bool flipX = o == ORIENTATION_TOPRIGHT || o == ORIENTATION_RIGHTTOP ||
                     o == ORIENTATION_BOTRIGHT || o == ORIENTATION_RIGHTBOT;
  const bool flipY = o == ORIENTATION_BOTRIGHT || o == ORIENTATION_RIGHTBOT ||
                     o == ORIENTATION_BOTLEFT || o == ORIENTATION_LEFTBOT;
  const uint64_t bitsPerPixel = static_cast<uint64_t>(image.samplesperpixel) * image.bitspersample;
  const int64_t outWidth = (static_cast<int64_t>(width) + kx - 1) / kx;
  const int64_t outHeight = (static_cast<int64_t>(height) + ky - 1) / ky;
  if (Result<void> sized =
          into.Resize(static_cast<int>(outWidth), static_cast<int>(outHeight), 0xFFFFFF, maxPixels);
      !sized)
    return sized.error();
  into.SetSourceSize(static_cast<int>(width), static_cast<int>(height));

  // Columns are converted in pieces that start on a whole byte (a multiple of 8 pixels), and
  // only the pieces that hold a kept column.
  constexpr uint32_t kPiece = 4096;
  std::vector<uint8_t> line(static_cast<std::size_t>(lineSize));
  std::vector<uint32_t> piece(kPiece);
  const uint32_t keptPhase = flipX ? (width - 1) % static_cast<uint32_t>(kx) : 0;
  for (uint32_t y = 0; y < height; ++y) {
    if (TIFFReadScanline(tif, line.data(), y, 0) < 0) {
      into.Clear();
      return Fault(error, "page data cannot be decoded");
    }
    const uint32_t shown = flipY ? height - 1 - y : y;
    if (shown % static_cast<uint32_t>(ky) != 0) continue;
    uint32_t* dst = into.Row(static_cast<int>(shown / static_cast<uint32_t>(ky)));
    for (uint32_t start = 0; start < width; start += kPiece) {
      const uint32_t count = std::min(kPiece, width - start);
      const uint32_t skip =
          (keptPhase + static_cast<uint32_t>(kx) - start % static_cast<uint32_t>(kx)) %
          static_cast<uint32_t>(kx);
      if (skip >= count) continue;
      image.put.contig(&image, piece.data(), 0, 0, count, 1, 0, 0,
                       line.data() + start * bitsPerPixel / 8);
      for (uint32_t x = start + skip; x < start + count; x += static_cast<uint32_t>(kx)) {
        const uint32_t shownX = flipX ? width - 1 - x : x;
        dst[shownX / static_cast<uint32_t>(kx)] = piece[x - start];
      }
    }
  }
  return true;
}

// A page larger than the page needs, read band by band of whole strips (or tile rows), keeping
// every kx-th pixel of every ky-th row; a page in one strip row by row. False when it is to be
// read whole: no reduction, or a layout neither way can read in parts.
Result<bool> ReadReducedPage(TIFF* tif, std::string& error, uint32_t width, uint32_t height,
                             int neededSide, int64_t maxPixels, Bitmap& into) {
  const int kx = ReductionFor(width, neededSide);
  const int ky = ReductionFor(height, neededSide);
  if (kx == 1 && ky == 1) return false;
  uint32_t band = 0;
  if (TIFFIsTiled(tif)) {
    TIFFGetField(tif, TIFFTAG_TILELENGTH, &band);
  } else {
    TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &band);
  }
  if (band == 0) return false;
  const int64_t outWidth = (static_cast<int64_t>(width) + kx - 1) / kx;
  const int64_t outHeight = (static_cast<int64_t>(height) + ky - 1) / ky;
  if (outWidth * outHeight > maxPixels) return Fault("", TooLargeText(width, height, maxPixels));
  if (band >= height) return ReadReducedRows(tif, error, width, height, kx, ky, maxPixels, into);
  if (static_cast<int64_t>(width) * band > maxPixels) return false;

  RgbaImage rgba(tif, error);
  if (!rgba.Began()) return rgba.failure;
  TIFFRGBAImage& image = rgba.image;
  if (Result<void> sized =
          into.Resize(static_cast<int>(outWidth), static_cast<int>(outHeight), 0xFFFFFF, maxPixels);
      !sized)
    return sized.error();
  into.SetSourceSize(static_cast<int>(width), static_cast<int>(height));
  std::vector<uint32_t> rows(static_cast<std::size_t>(width) * band);
  for (uint32_t top = 0; top < height; top += band) {
    const uint32_t count = std::min(band, height - top);
    image.row_offset = static_cast<int>(top);
    if (!TIFFRGBAImageGet(&image, rows.data(), width, count)) {
      into.Clear();
      return Fault(error, "page data cannot be decoded");
    }
    for (uint32_t y = top; y < top + count; ++y) {
      if (y % static_cast<uint32_t>(ky) != 0) continue;
      const uint32_t* src = rows.data() + static_cast<std::size_t>(y - top) * width;
      uint32_t* dst = into.Row(static_cast<int>(y / static_cast<uint32_t>(ky)));
      for (int64_t x = 0; x < outWidth; ++x) dst[x] = src[x * kx];
    }
  }
  return true;
}

}  // namespace

Result<int> ReadTiffPage(TIFF* tif, std::string& error, int pageIndex, Bitmap& into, int& dpiX,
                         int& dpiY, int64_t maxPixels, int neededSide, bool ownConversion) {
  int pages = TIFFNumberOfDirectories(tif);
  if (pages <= 0) return Fault(error, "holds no page");
  if (pageIndex < 0 || pageIndex >= pages ||
      !TIFFSetDirectory(tif, static_cast<tdir_t>(pageIndex))) {
    return Fault(error, "page is missing");
  }
  uint32_t width = 0;
  uint32_t height = 0;
  TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
  TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
  if (width == 0 || height == 0 || width > 0x7FFFFFFF || height > 0x7FFFFFFF) {
    return Fault("", "invalid page size");
  }
  char message[1024] = "";
  if (!TIFFRGBAImageOK(tif, message)) return Fault(error, message);
  const Result<bool> readReduced =
      ReadReducedPage(tif, error, width, height, neededSide, maxPixels, into);
  if (!readReduced) return readReduced.error();
  const bool reduced = *readReduced;
  if (!reduced && static_cast<int64_t>(width) * height > maxPixels)
    return Fault("", TooLargeText(width, height, maxPixels));

  float resX = 0.0f;
  float resY = 0.0f;
  uint16_t unit = RESUNIT_INCH;
  TIFFGetFieldDefaulted(tif, TIFFTAG_RESOLUTIONUNIT, &unit);
  if (!TIFFGetField(tif, TIFFTAG_XRESOLUTION, &resX)) resX = 0.0f;
  if (!TIFFGetField(tif, TIFFTAG_YRESOLUTION, &resY)) resY = 0.0f;

  dpiX = Dpi(resX, unit);
  dpiY = Dpi(resY, unit);
  if (!reduced) {
    const Result<bool> kept = KeepFlateData(tif, width, height, into, maxPixels, ownConversion);
    if (!kept) return kept.error();
    if (*kept) return pages;
    if (Result<void> sized =
            into.Resize(static_cast<int>(width), static_cast<int>(height), 0xFFFFFF, maxPixels);
        !sized)
      return sized.error();
    // libtiff writes A B G R bytes (red lowest) into the same words the picture holds.
    if (!TIFFReadRGBAImageOriented(tif, width, height, into.Data(), ORIENTATION_TOPLEFT, 1)) {
      into.Clear();
      return Fault(error, "page data cannot be decoded");
    }
  }
  uint32_t* p = into.Data();
  std::size_t count = static_cast<std::size_t>(into.Width()) * into.Height();
  for (std::size_t i = 0; i < count; ++i) {
    uint32_t v = p[i];
    uint32_t r = v & 0xFF, g = (v >> 8) & 0xFF, b = (v >> 16) & 0xFF, a = v >> 24;
    if (a != 255) {  // on white paper (the colours come premultiplied)
      r = std::min(255u, r + 255 - a), g = std::min(255u, g + 255 - a),
      b = std::min(255u, b + 255 - a);
    }
    p[i] = (r << 16) | (g << 8) | b;
  }
  if (!reduced) KeepFaxData(tif, width, height, into);
  return pages;
}

TiffHandle OpenTiffFile(const std::string& path, std::string& error) {
  auto options = MakeOptions(error);
  // "m": read the file, do not map it, so a long multi-page file is not held in memory.
  return TiffHandle(TIFFOpenExt(path.c_str(), "rm", options.get()));
}

Result<int> LoadTiffFilePage(const std::string& path, ImageReader::ReadParams& params, Bitmap& into,
                             int64_t maxPixels) {
  std::string error;
  TiffHandle tif = OpenTiffFile(params.ReadFrom.empty() ? path : params.ReadFrom, error);
  if (!tif) {
    return ImageFault("TIFF file " + path + " cannot be read" +
                      (error.empty() ? "" : ": " + error));
  }
  return ReadTiffPage(tif.get(), error, params.ImageIndex, into, params.DpiX, params.DpiY,
                      maxPixels, params.NeededSide, params.OwnConversion);
}

Result<int> DecodeTiffPage(const uint8_t* data, std::size_t size, int pageIndex, Bitmap& into,
                           int& dpiX, int& dpiY, int64_t maxPixels, int neededSide) {
  std::string error;
  MemoryFile file{data, size, 0};
  auto options = MakeOptions(error);
  TiffHandle tif(TIFFClientOpenExt("memory", "rm", &file, MemRead, MemWrite, MemSeek, MemClose,
                                   MemSize, MemMap, MemUnmap, options.get()));
  if (!tif) return Fault(error, "not a TIFF file");
  return ReadTiffPage(tif.get(), error, pageIndex, into, dpiX, dpiY, maxPixels, neededSide);
}

}  // namespace platform
