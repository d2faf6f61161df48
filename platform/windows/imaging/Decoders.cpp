// The picture decoders of the interface on the Windows Imaging Component; Windows bitmaps and raw
// G3 fax data are decoded by our own decoders, as on every system.
#include "imaging/TiffFilePage.h"
#include "imaging/WicDecoder.h"
#include "platform/ImageReader.h"

namespace platform {

using win32::PictureKind;
using win32::WicPicture;
using win32::WicRequest;

// The result is false when the codec's frame is 32-bit CMYK and true otherwise. In both cases the
// pixels are already converted into `into`.
Result<bool> DecodeJpeg(const uint8_t* data, std::size_t size, Bitmap& into, int64_t maxPixels,
                        int neededSide) {
  Result<WicPicture> picture = win32::DecodeWicMemory(
      data, size, WicRequest{PictureKind::Jpeg, 0, maxPixels, neededSide}, into);
  if (!picture) return picture.error();
  return !picture->cmyk;
}

// The logical screen in the GIF header is checked before any decoding, so a screen too large even
// when reduced is refused without decoding it.
Result<void> DecodeGif(const uint8_t* data, std::size_t size, Bitmap& into, int64_t maxPixels,
                       int neededSide) {
  const WicRequest request{PictureKind::Gif, 0, maxPixels, neededSide};
  if (Result<void> fits = win32::CheckGifScreen(data, size, request); !fits) return fits;
  Result<WicPicture> picture = win32::DecodeWicMemory(data, size, request, into);
  if (!picture) return picture.error();
  return {};
}

// The result is the file's frame count. The resolution comes from the page's tags, or 0 where a
// tag is absent.
Result<int> DecodeTiffPage(const uint8_t* data, std::size_t size, int pageIndex, Bitmap& into,
                           int& dpiX, int& dpiY, int64_t maxPixels, int neededSide) {
  Result<WicPicture> picture = win32::DecodeWicMemory(
      data, size, WicRequest{PictureKind::Tiff, pageIndex, maxPixels, neededSide}, into);
  if (!picture) return picture.error();
  dpiX = picture->dpiX;
  dpiY = picture->dpiY;
  return picture->frames;
}

// The file read is ReadFrom when it is set, otherwise `path`. The page's resolution is written
// back into params.
Result<int> LoadTiffFilePage(const std::string& path, ImageReader::ReadParams& params, Bitmap& into,
                             int64_t maxPixels) {
  Result<WicPicture> picture = win32::DecodeWicFile(
      params.ReadFrom.empty() ? path : params.ReadFrom,
      WicRequest{PictureKind::Tiff, params.ImageIndex, maxPixels, params.NeededSide}, into);
  if (!picture) return picture.error();
  params.DpiX = picture->dpiX;
  params.DpiY = picture->dpiY;
  return picture->frames;
}

}  // namespace platform
