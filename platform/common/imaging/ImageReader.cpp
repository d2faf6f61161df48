/*
 * Loads picture files into the Bitmap attached to the image reader. Each loader first checks that
 * a target is attached, then reads the bytes from Params.ReadFrom when that is set, while messages
 * still name `path`. TIFF loading sends .G3F and .G3N files that do not begin with a TIFF header
 * to the raw G3 fax decoder, and every other file to the system's own TIFF page reader. JPEG
 * loading keeps the file's bytes beside the pixels when the decoder reports that a PDF may embed
 * them, and GIF loading only decodes.
 */
#include "platform/ImageReader.h"

#include <optional>

#include "imaging/ImageFault.h"
#include "imaging/TiffFilePage.h"
#include "platform/FileName.h"
#include "platform/Files.h"

namespace platform {
namespace {

// Accepts "II" (little-endian) with 42 or 43 in the low byte, or "MM" (big-endian) with it in the
// high byte. A file that cannot be opened, or that holds fewer than 4 bytes, counts as not TIFF,
// so it goes on to the raw G3 path, whose read reports the failure.
bool StartsLikeTiff(const std::string& path) {
  Result<File> file = File::Open(path, File::Mode::Read);
  unsigned char head[4] = {};
  if (!file || file.value().Read(head, 4).value_or(0) != 4) return false;
  return (head[0] == 'I' && head[1] == 'I' && (head[2] == 42 || head[2] == 43) && head[3] == 0) ||
         (head[0] == 'M' && head[1] == 'M' && head[2] == 0 && (head[3] == 42 || head[3] == 43));
}

// Keeps the error's code and system code but replaces its text with one naming the kind and
// `path`, not `source`, which may be the ReadFrom file.
Result<std::string> ReadFile(const std::string& source, const std::string& path, const char* kind) {
  Result<std::string> data = ReadWholeFile(source);
  if (!data) {
    return Error{data.error().code, data.error().systemCode,
                 std::string(kind) + " file " + path + " cannot be read"};
  }
  return data;
}

const uint8_t* Bytes(const std::string& s) {
  return reinterpret_cast<const uint8_t*>(s.data());
}

}  // namespace

Result<Bitmap*> ImageReader::Target(const std::string& path) {
  if (!attached_)
    return Error{ErrorCode::Other, 0, "No picture attached to the image reader for " + path};
  return attached_;
}

Result<int> ImageReader::LoadFromFileTIFF(const std::string& path) {
  Result<Bitmap*> into = Target(path);
  if (!into) return into.error();
  // Cleared first, so a failed load or a page without a resolution leaves 0 rather than the
  // previous page's values.
  Params.DpiX = 0;
  Params.DpiY = 0;
  const std::string& source = Params.ReadFrom.empty() ? path : Params.ReadFrom;
  const std::string ext = UpperExtensionOf(path);
  // The extension comes from `path`, but the header is checked in `source`, which is the file
  // actually read.
  if ((ext == ".G3F" || ext == ".G3N") && !StartsLikeTiff(source)) {
    Result<std::string> data = ReadFile(source, path, "G3 fax");
    if (!data) return data.error();
    if (Result<void> decoded = DecodeRawG3(Bytes(*data), data->size(), **into, MaxPixels); !decoded)
      return decoded.error();
    // Raw G3 stores no resolution, so fixed values are set: 204 across, and 196 down for .G3F or
    // 98 for .G3N. The return of 1 is the page count.
    Params.DpiX = 204;
    Params.DpiY = ext == ".G3F" ? 196 : 98;
    return 1;
  }
  return LoadTiffFilePage(path, Params, **into, MaxPixels);
}

Result<void> ImageReader::LoadFromFileJpeg(const std::string& path) {
  Result<Bitmap*> into = Target(path);
  if (!into) return into.error();
  Result<std::string> read =
      ReadFile(Params.ReadFrom.empty() ? path : Params.ReadFrom, path, "JPEG");
  if (!read) return read.error();
  // Held in a shared_ptr so that EncodedImage can keep these bytes without copying them again.
  auto data = std::make_shared<std::string>(std::move(read).value());
  Result<bool> embeddable =
      DecodeJpeg(Bytes(*data), data->size(), **into, MaxPixels, Params.NeededSide);
  if (!embeddable) return embeddable.error();
  if (*embeddable) {
    EncodedImage encoded;
    encoded.mimeType = "image/jpeg";
    encoded.data = std::move(data);
    (*into)->SetEncoded(std::move(encoded));
  }
  return {};
}

Result<void> ImageReader::LoadFromFileGIF(const std::string& path) {
  Result<Bitmap*> into = Target(path);
  if (!into) return into.error();
  Result<std::string> data =
      ReadFile(Params.ReadFrom.empty() ? path : Params.ReadFrom, path, "GIF");
  if (!data) return data.error();
  return DecodeGif(Bytes(*data), data->size(), **into, MaxPixels, Params.NeededSide);
}

}  // namespace platform
