#pragma once
// The image reader: decodes JPEG, GIF and TIFF files (G3 fax files included) into whatever
// picture is attached to it at the time. TIFF files are read page by page.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/Bitmap.h"

namespace platform {

class ImageReader {
 public:
  struct ReadParams {
    int ImageIndex = 0;  // 0-based page of the next TIFF load
    int DpiX = 0;        // resolution of the page just loaded; 0 when the file gives none
    int DpiY = 0;
    // The most dots the page has along any side: a larger picture is decoded keeping only
    // every n-th pixel (ReductionFor), so its memory follows the page. 0 decodes it whole.
    int NeededSide = 0;
    // The file is the HQ engine's own intermediate TIFF: a page whose strip matches the checksum
    // it carries is known whole and need not be decoded to be checked. Never set for files from
    // elsewhere, whose descriptions anyone can write.
    bool OwnConversion = false;
    // Where the loads read the file when not at the path they are given, which then tells only
    // its type and names it in messages: a name that reaches an open file itself.
    std::string ReadFrom;
  };

  // The picture the next load decodes into; the reader does not own it.
  void AttachedBitmap(Bitmap* bitmap) { attached_ = bitmap; }
  Bitmap* AttachedBitmap() const { return attached_; }

  ReadParams Params;
  // Larger pictures are refused (an Error) instead of exhausting memory.
  int64_t MaxPixels = kDefaultMaxPixels;

  // Loads page Params.ImageIndex of a TIFF file and returns the file's page count. A file named
  // .G3F or .G3N that holds raw G3 fax data instead of a TIFF is decoded as one page at 204 x 196
  // dpi (.G3F) or 204 x 98 dpi (.G3N).
  Result<int> LoadFromFileTIFF(const std::string& path);
  Result<void> LoadFromFileJpeg(const std::string& path);
  // The first frame.
  Result<void> LoadFromFileGIF(const std::string& path);

 private:
  Result<Bitmap*> Target(const std::string& path);
  Bitmap* attached_ = nullptr;
};

// Decoders over data in memory (used by the reader and by the fuzz targets). Each fails on data
// it cannot decode.
// Gives true when a PDF can carry the data unchanged (grey or RGB; not CMYK).
// neededSide reduces a larger picture (ReductionFor; JPEG in eighths, as libjpeg scales).
Result<bool> DecodeJpeg(const uint8_t* data, std::size_t size, Bitmap& into,
                        int64_t maxPixels = kDefaultMaxPixels, int neededSide = 0);
Result<void> DecodeGif(const uint8_t* data, std::size_t size, Bitmap& into,
                       int64_t maxPixels = kDefaultMaxPixels, int neededSide = 0);
// Gives the page count; fills dpiX/dpiY from the page's resolution tags (0 when absent).
Result<int> DecodeTiffPage(const uint8_t* data, std::size_t size, int pageIndex, Bitmap& into,
                           int& dpiX, int& dpiY, int64_t maxPixels = kDefaultMaxPixels,
                           int neededSide = 0);
// Raw G3 fax data (Modified Huffman or Modified READ, either bit order, with EOL codes).
Result<void> DecodeRawG3(const uint8_t* data, std::size_t size, Bitmap& into,
                         int64_t maxPixels = kDefaultMaxPixels);

}  // namespace platform
