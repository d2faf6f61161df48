/*
 * Loads TIFF, G3 fax, JPEG and GIF files into the Bitmap attached to the reader. It throws
 * ImageError when no bitmap is attached or a file cannot be read. Each loader first fetches its
 * target through Target, so nothing is read without one. The bytes then go to the format's decoder
 * with the reader's MaxPixels and Params.
 */
#include "platform/ImageReader.h"

#include <optional>

#include "imaging/TiffFile.h"
#include "platform/FileName.h"
#include "platform/Files.h"

namespace platform {
namespace {

// True for "II" followed by 42 or 43 and a zero byte, or for "MM" followed by a zero byte and 42
// or 43. A file that cannot be opened or is shorter than 4 bytes gives false.
bool StartsLikeTiff(const std::string& path) {
  Result<File> file = File::Open(path, File::Mode::Read);
  unsigned char head[4] = {};
  if (!file || file.value().Read(head, 4).value_or(0) != 4) return false;
  return (head[0] == 'I' && head[1] == 'I' && (head[2] == 42 || head[2] == 43) && head[3] == 0) ||
         (head[0] == 'M' && head[1] == 'M' && head[2] == 0 && (head[3] == 42 || head[3] == 43));
}

std::string ReadFile(const std::string& path, const char* kind) {
  Result<std::string> data = ReadWholeFile(path);
  if (!data) throw ImageError(std::string(kind) + " file " + path + " cannot be read");
  return std::move(data).value();
}

const uint8_t* Bytes(const std::string& s) {
  return reinterpret_cast<const uint8_t*>(s.data());
}

}  // namespace

Bitmap& ImageReader::Target(const std::string& path) {
  if (!attached_) throw ImageError("No picture attached to the image reader for " + path);
  return *attached_;
}

int ImageReader::LoadFromFileTIFF(const std::string& path) {
  Bitmap& into = Target(path);
  // Zeroed first so that values from an earlier load do not remain when this one sets none.
  Params.DpiX = 0;
  Params.DpiY = 0;
  const std::string ext = UpperExtensionOf(path);
  // A .G3F or .G3N file with a TIFF header takes the TIFF path. A raw one is decoded as a single
  // page at 204 dpi across, and 196 dpi (.G3F) or 98 dpi (.G3N) down.
  if ((ext == ".G3F" || ext == ".G3N") && !StartsLikeTiff(path)) {
    std::string data = ReadFile(path, "G3 fax");
    DecodeRawG3(Bytes(data), data.size(), into, MaxPixels);
    Params.DpiX = 204;
    Params.DpiY = ext == ".G3F" ? 196 : 98;
    return 1;
  }
  std::string error;
  TiffHandle tif = OpenTiffFile(path, error);
  if (!tif) {
    throw ImageError("TIFF file " + path + " cannot be read" + (error.empty() ? "" : ": " + error));
  }
  return ReadTiffPage(tif.get(), error, Params.ImageIndex, into, Params.DpiX, Params.DpiY,
                      MaxPixels, Params.NeededSide, Params.OwnConversion);
}

void ImageReader::LoadFromFileJpeg(const std::string& path) {
  Bitmap& into = Target(path);
  // The bytes are held in a shared string so that, when the test below passes, the same buffer
  // becomes the bitmap's encoded JPEG data without a copy.
  auto data = std::make_shared<std::string>(ReadFile(path, "JPEG"));
  if (DecodeJpeg(Bytes(*data), data->size(), into, MaxPixels, Params.NeededSide)) {
    EncodedImage encoded;
    encoded.mimeType = "image/jpeg";
    encoded.data = std::move(data);
    into.SetEncoded(std::move(encoded));
  }
}

void ImageReader::LoadFromFileGIF(const std::string& path) {
  Bitmap& into = Target(path);
  std::string data = ReadFile(path, "GIF");
  DecodeGif(Bytes(data), data.size(), into, MaxPixels, Params.NeededSide);
}

}  // namespace platform
