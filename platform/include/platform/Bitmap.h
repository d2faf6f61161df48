#pragma once
// A decoded picture: opaque RGB pixels, one 32-bit word each (0x00RRGGBB), rows packed without
// padding, so the drawing layer can use the memory as it is. A picture decoded from data that a
// PDF can carry unchanged (JPEG) keeps that data beside its pixels.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Result.h"

namespace platform {

// A file that cannot be decoded (unreadable, truncated, corrupt or of a kind not supported) is
// an Error whose text says what is wrong, in a form that follows "ERROR Printing <file> failed: ".

// Pictures beyond this many pixels are refused instead of exhausting memory (an A0 page at
// 300 dpi has about 140 million).
inline constexpr int64_t kDefaultMaxPixels = 160'000'000;

// A Flate strip left in its file: the HQ engine's own pages, whose strip a print document reads
// from the file a piece at a time, checking it against the checksum it was written with, instead
// of holding it whole.
struct StripInFile {
  std::string path;
  std::uint64_t offset = 0;
  std::uint64_t size = 0;
  std::string checksum;  // the page's description: StripChecksumText of the strip as written
};

// Encoded image data that a PDF can embed byte for byte.
struct EncodedImage {
  // "image/jpeg", "image/g3fax" for CCITT fax data, or kFlateImage
  std::string mimeType;
  std::shared_ptr<const std::string> data;
  // For fax data: the decoding parameters ("Columns=1728 Rows=2200 K=-1 ...").
  std::string params;
  // For Flate data: samples per pixel (1 grey, 3 RGB), bits per sample (8; or 1 for grey of
  // only black and white, 0 black, rows of whole bytes, most significant bit first), and the
  // predictor (1 none, 2 horizontal differences as TIFF and PDF define them; 8 bits only).
  int samples = 0;
  int bits = 8;
  int predictor = 1;
  // For Flate data: instead of data, the strip in its file.
  std::shared_ptr<const StripInFile> inFile;
};

// Flate (zlib) data of a whole picture, as a TIFF page compressed with Deflate in one strip holds
// it.
inline constexpr const char* kFlateImage = "application/x-flate-image";

class Bitmap {
 public:
  Bitmap() = default;

  int Width() const { return width_; }
  int Height() const { return height_; }
  // The size the picture has in its file. A decoder told the size the page needs keeps only every
  // n-th pixel of a larger picture: Width() and Height() are then smaller than these.
  int SourceWidth() const { return sourceWidth_; }
  int SourceHeight() const { return sourceHeight_; }
  void SetSourceSize(int width, int height) {
    sourceWidth_ = width;
    sourceHeight_ = height;
  }
  bool Empty() const { return width_ <= 0 || height_ <= 0; }

  // Makes the picture width x height, every pixel set to fill; drops any encoded data. Fails
  // when the size is out of range.
  Result<void> Resize(int width, int height, uint32_t fill = 0xFFFFFF,
                      int64_t maxPixels = kDefaultMaxPixels);
  // Back to 0 x 0, keeping nothing.
  void Clear();

  // Makes the picture width x height from Flate data (kFlateImage) whose pixels are decoded only
  // when they are first asked for: a print document that embeds the data as it is never needs
  // them. Fails when the size is out of range.
  Result<void> SetUndecoded(int width, int height, EncodedImage flate,
                            int64_t maxPixels = kDefaultMaxPixels);
  // False while the pixels of SetUndecoded have not been asked for.
  bool Decoded() const { return !undecoded_; }
  // Decodes the pixels of SetUndecoded now, if they are not yet. Damaged data fails, now and at
  // every later call; the pixels are then white. Whoever reads the pixels of a picture that may
  // be undecoded asks this first.
  Result<void> Decode() const;

  // The pixels; the first call after SetUndecoded decodes them (Decode tells whether that
  // failed).
  uint32_t* Row(int y) { return Pixels() + static_cast<std::size_t>(y) * width_; }
  const uint32_t* Row(int y) const { return Pixels() + static_cast<std::size_t>(y) * width_; }
  uint32_t Pixel(int x, int y) const { return Row(y)[x]; }
  uint32_t* Data() { return Pixels(); }
  const uint32_t* Data() const { return Pixels(); }

  // The data the picture was decoded from, when a PDF may embed it unchanged; null otherwise.
  const EncodedImage* Encoded() const {
    return encoded_.data || encoded_.inFile ? &encoded_ : nullptr;
  }
  void SetEncoded(EncodedImage encoded) { encoded_ = std::move(encoded); }

  // Loads a Windows bitmap (.bmp) file, reduced to neededSide (ReductionFor); read from readFrom
  // when given (as ImageReader's ReadFrom), the path then naming it in messages.
  Result<void> LoadFromFile(const std::string& path, int64_t maxPixels = kDefaultMaxPixels,
                            int neededSide = 0, const std::string& readFrom = {});

 private:
  uint32_t* Pixels() const {
    if (undecoded_) (void)Decode();
    return pixels_.data();
  }

  int width_ = 0;
  int height_ = 0;
  int sourceWidth_ = 0;
  int sourceHeight_ = 0;
  // Decoded on demand from const access too: the pixels are what the picture shows either way.
  mutable std::vector<uint32_t> pixels_;
  mutable bool undecoded_ = false;
  mutable std::optional<Error> damage_;  // why the pixels of SetUndecoded could not be decoded
  EncodedImage encoded_;
};

// Decoding at the size the page needs: a side of `side` pixels is decoded keeping every n-th
// pixel, n the largest whole number that still leaves at least `neededSide` of them (the most
// dots the page has along any side), so memory follows the page and not the file's header. 1 when
// the side is not longer than needed or nothing is needed (neededSide 0).
int ReductionFor(int64_t side, int64_t neededSide);

// A picture that would still need more than maxPixels after that reduction is refused with this
// text (after the decoder's name).
std::string TooLargeText(int64_t width, int64_t height, int64_t maxPixels);

// The longest side a picture may have when it is drawn (the canvas's image limit).
inline constexpr int kMaxDrawnSide = 32767;

// The picture reduced to width x height, each at most the source's own: every pixel the average
// of the source pixels it covers. Fails when a size is below 1 or the source cannot be decoded.
Result<Bitmap> Reduced(const Bitmap& source, int width, int height);

// The bytes of one row of Flate image data (EncodedImage); 0 for a kind not supported.
std::size_t FlateRowBytes(int width, int samples, int bits, int predictor);

// Reads Flate image data row by row, the predictor undone, and hands each row of FlateRowBytes
// to `row` with its number. Fails when the data is damaged or does not hold exactly the rows.
Result<void> InflateImageRows(const std::string& data, int width, int height, int samples, int bits,
                              int predictor,
                              const std::function<void(int y, const uint8_t* row)>& row);

// Decodes a Windows bitmap held in memory into the picture, reduced to neededSide.
Result<void> DecodeBmp(const uint8_t* data, std::size_t size, Bitmap& into,
                       int64_t maxPixels = kDefaultMaxPixels, int neededSide = 0);

}  // namespace platform
