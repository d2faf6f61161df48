// GIF through giflib: the first frame, drawn on a white logical screen (transparent pixels stay
// white, as on paper).
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gif_lib.h>

#include "imaging/ImageFault.h"
#include "platform/ImageReader.h"

namespace platform {
namespace {

// A read cursor over the caller's buffer; ReadMemory keeps pos at or below size.
struct MemoryInput {
  const uint8_t* data;
  std::size_t size;
  std::size_t pos;
};

// The giflib input callback copies at most what remains, and a negative length reads nothing. It
// returns the count copied, which falls short of `length` at the end of the data.
int ReadMemory(GifFileType* gif, GifByteType* buffer, int length) {
  auto* in = static_cast<MemoryInput*>(gif->UserData);
  std::size_t n = std::min(static_cast<std::size_t>(length < 0 ? 0 : length), in->size - in->pos);
  std::memcpy(buffer, in->data + in->pos, n);
  in->pos += n;
  return static_cast<int>(n);
}

// The error code from closing is discarded; only the handle's release matters here.
struct GifCloser {
  void operator()(GifFileType* gif) const {
    int error = 0;
    DGifCloseFile(gif, &error);
  }
};

// GifErrorString can give null for a code it does not know, so a fixed text stands in.
Error Fault(int error) {
  const char* text = GifErrorString(error);
  return ImageFault(std::string("GIF file: ") + (text ? text : "cannot be decoded"));
}

}  // namespace

Result<void> DecodeGif(const uint8_t* data, std::size_t size, Bitmap& into, int64_t maxPixels,
                       int neededSide) {
  MemoryInput input{data, size, 0};
  int error = 0;
  std::unique_ptr<GifFileType, GifCloser> gif(DGifOpen(&input, ReadMemory, &error));
  if (!gif) return Fault(error);
  // The transparent index from the latest graphics control extension before the first image, or -1
  // when there is none.
  int transparent = -1;
  GifRecordType record = UNDEFINED_RECORD_TYPE;
  do {
    if (DGifGetRecordType(gif.get(), &record) == GIF_ERROR) return Fault(gif->Error);
    if (record == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* block = nullptr;
      if (DGifGetExtension(gif.get(), &code, &block) == GIF_ERROR) return Fault(gif->Error);
      // In a graphics control block, byte 0 is its length, bit 0 of byte 1 flags transparency, and
      // byte 4 is the transparent index. A block shorter than 4 bytes is skipped.
      if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] >= 4) {
        transparent = (block[1] & 1) ? block[4] : -1;
      }
      // Every sub-block must be drained before giflib can read the next record; block becomes null
      // after the last one.
      while (block) {
        if (DGifGetExtensionNext(gif.get(), &block) == GIF_ERROR) return Fault(gif->Error);
      }
    }
  } while (record != IMAGE_DESC_RECORD_TYPE && record != TERMINATE_RECORD_TYPE);
  if (record != IMAGE_DESC_RECORD_TYPE) return ImageFault("GIF file: holds no image");
  if (DGifGetImageDesc(gif.get()) == GIF_ERROR) return Fault(gif->Error);

  const GifImageDesc& frame = gif->Image;
  // A frame's local colour table overrides the global one.
  const ColorMapObject* map = frame.ColorMap ? frame.ColorMap : gif->SColorMap;
  if (!map) return ImageFault("GIF file: has no colour table");
  // Some writers give a logical screen of 0 x 0: the frame then sets the size.
  int width = gif->SWidth > 0 ? gif->SWidth : frame.Left + frame.Width;
  int height = gif->SHeight > 0 ? gif->SHeight : frame.Top + frame.Height;
  if (frame.Width <= 0 || frame.Height <= 0 || width <= 0 || height <= 0) {
    return ImageFault("GIF file: invalid frame size");
  }
  // Only every kx-th pixel of every ky-th row is kept when the page needs fewer.
  const int kx = ReductionFor(width, neededSide);
  const int ky = ReductionFor(height, neededSide);
  // Ceiling division keeps the last column. For example, width 1001 with kx 2 gives 501 pixels,
  // taken from columns 0, 2, …, 1000.
  const int outWidth = (width + kx - 1) / kx;
  const int outHeight = (height + ky - 1) / ky;
  // Checked before Resize so that the refusal names the file's own size rather than the reduced
  // one.
  if (static_cast<int64_t>(outWidth) * outHeight > maxPixels)
    return ImageFault("GIF file: " + TooLargeText(width, height, maxPixels));
  if (Result<void> sized = into.Resize(outWidth, outHeight, 0xFFFFFF, maxPixels); !sized)
    return sized;
  into.SetSourceSize(width, height);

  std::vector<GifPixelType> line(static_cast<std::size_t>(frame.Width));
  // A frame row is mapped onto the logical screen. Rows off the screen or off the ky grid are
  // dropped. Transparent indices and indices beyond the table leave the white fill, and colours
  // are stored as 0x00RRGGBB.
  auto drawLine = [&](int row) {
    int y = frame.Top + row;
    if (y < 0 || y >= height || y % ky != 0) return;
    uint32_t* dst = into.Row(y / ky);
    for (int i = 0; i < frame.Width; ++i) {
      int x = frame.Left + i;
      int index = line[i];
      if (x < 0 || x >= width || x % kx != 0 || index == transparent || index >= map->ColorCount)
        continue;
      const GifColorType& c = map->Colors[index];
      dst[x / kx] = (static_cast<uint32_t>(c.Red) << 16) | (c.Green << 8) | c.Blue;
    }
  };
  auto readLine = [&](int row) {
    if (DGifGetLine(gif.get(), line.data(), frame.Width) == GIF_ERROR) return false;
    drawLine(row);
    return true;
  };
  bool read = true;
  if (frame.Interlace) {
    // The four interlace passes deliver rows 0, 8, 16…, then 4, 12…, then 2, 6…, then 1, 3…. Each
    // row is read once, and drawLine gets its real row number.
    static constexpr int kStart[] = {0, 4, 2, 1};
    static constexpr int kStep[] = {8, 8, 4, 2};
    for (int pass = 0; read && pass < 4; ++pass) {
      for (int row = kStart[pass]; read && row < frame.Height; row += kStep[pass])
        read = readLine(row);
    }
  } else {
    for (int row = 0; read && row < frame.Height; ++row) read = readLine(row);
  }
  if (read) return {};
  // The error is taken before Clear, and the bitmap is emptied so that a half-drawn picture is not
  // left behind.
  const Error failure = Fault(gif->Error);
  into.Clear();
  return failure;
}

}  // namespace platform
