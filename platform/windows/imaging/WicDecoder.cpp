// The Windows Imaging Component behind the picture decoders: a decoder for the file's container,
// its frame converted to premultiplied BGRA (one conversion for every pixel format a codec gives)
// and read a band of rows at a time, keeping every n-th pixel of every n-th row.
#include "imaging/WicDecoder.h"

#include <windows.h>
// The GUIDs the headers declare are defined here (each is a selectany constant).
#include <initguid.h>
#include <wincodec.h>
#include <wincodecsdk.h>
#include <wrl/client.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <optional>
#include <string_view>
#include <vector>

#include "imaging/ComApartment.h"
#include "imaging/ImageFault.h"
#include "system/Win32.h"

namespace platform::win32 {
namespace {

using Microsoft::WRL::ComPtr;

// Rows of the frame read in one call: at most this many pixels, so a band stays small whatever
// the picture's width.
constexpr std::size_t kBandPixels = std::size_t{1} << 22;

const char* KindName(PictureKind kind) {
  switch (kind) {
    case PictureKind::Jpeg:
      return "JPEG file";
    case PictureKind::Gif:
      return "GIF file";
    case PictureKind::Tiff:
      break;
  }
  return "TIFF file";
}

const GUID& Container(PictureKind kind) {
  switch (kind) {
    case PictureKind::Jpeg:
      return GUID_ContainerFormatJpeg;
    case PictureKind::Gif:
      return GUID_ContainerFormatGif;
    case PictureKind::Tiff:
      break;
  }
  return GUID_ContainerFormatTiff;
}

Error Fault(PictureKind kind, const std::string& why) {
  return ImageFault(std::string(KindName(kind)) + ": " + why);
}

// The imaging component's failure in words: its codes mostly have no system text.
std::string Why(const char* what, HRESULT hr) {
  const char* reason = nullptr;
  switch (hr) {
    case WINCODEC_ERR_COMPONENTNOTFOUND:
    case WINCODEC_ERR_UNKNOWNIMAGEFORMAT:
      reason = "the data is of no picture format the system decodes";
      break;
    case WINCODEC_ERR_BADHEADER:
    case WINCODEC_ERR_BADIMAGE:
    case WINCODEC_ERR_BADSTREAMDATA:
    case WINCODEC_ERR_STREAMREAD:
    case WINCODEC_ERR_STREAMNOTAVAILABLE:
      reason = "the data is damaged or truncated";
      break;
    case WINCODEC_ERR_UNSUPPORTEDPIXELFORMAT:
    case WINCODEC_ERR_UNSUPPORTEDOPERATION:
      reason = "the picture is of a kind not supported";
      break;
    case E_OUTOFMEMORY:
      reason = "not enough memory";
      break;
    default:
      break;
  }
  char code[16];
  std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(hr));
  return std::string(what) + (reason ? std::string(": ") + reason : std::string()) + " (" + code +
         ")";
}

// A property value, cleared by scope.
struct Property {
  Property() { PropVariantInit(&value); }
  ~Property() { PropVariantClear(&value); }
  Property(const Property&) = delete;
  Property& operator=(const Property&) = delete;
  PROPVARIANT value;
};

// An unsigned number of the metadata, or nothing when it is absent or not a number.
std::optional<uint64_t> Number(IWICMetadataQueryReader* query, const wchar_t* name) {
  Property p;
  if (!query || FAILED(query->GetMetadataByName(name, &p.value))) return std::nullopt;
  switch (p.value.vt) {
    case VT_UI1:
      return p.value.bVal;
    case VT_UI2:
      return p.value.uiVal;
    case VT_UI4:
      return p.value.ulVal;
    case VT_UI8:
      return p.value.uhVal.QuadPart;
    default:
      return std::nullopt;
  }
}

// A TIFF resolution tag: a rational number, the numerator in the low half.
int TiffDpi(IWICMetadataQueryReader* query, const wchar_t* tag, uint64_t unit) {
  const std::optional<uint64_t> rational = Number(query, tag);
  if (!rational) return 0;
  const uint32_t numerator = static_cast<uint32_t>(*rational);
  const uint32_t denominator = static_cast<uint32_t>(*rational >> 32);
  if (denominator == 0) return 0;
  const double value = static_cast<double>(numerator) / denominator;
  if (!(value > 0.0) || value > 100000.0) return 0;
  return static_cast<int>((unit == 3 ? value * 2.54 : value) + 0.5);
}

// Where the frame lies on the picture: GIF frames on their logical screen, others alone.
struct Placement {
  int64_t width = 0;
  int64_t height = 0;
  int64_t left = 0;
  int64_t top = 0;
};

Placement Place(PictureKind kind, IWICBitmapDecoder* decoder, IWICBitmapFrameDecode* frame,
                UINT width, UINT height) {
  Placement place{width, height, 0, 0};
  if (kind != PictureKind::Gif) return place;
  ComPtr<IWICMetadataQueryReader> screen;
  ComPtr<IWICMetadataQueryReader> descriptor;
  if (FAILED(decoder->GetMetadataQueryReader(&screen))) screen.Reset();
  if (FAILED(frame->GetMetadataQueryReader(&descriptor))) descriptor.Reset();
  place.left = static_cast<int64_t>(Number(descriptor.Get(), L"/imgdesc/Left").value_or(0));
  place.top = static_cast<int64_t>(Number(descriptor.Get(), L"/imgdesc/Top").value_or(0));
  // Some writers give a logical screen of 0 x 0: the frame then sets the size.
  const int64_t screenWidth =
      static_cast<int64_t>(Number(screen.Get(), L"/logscrdesc/Width").value_or(0));
  const int64_t screenHeight =
      static_cast<int64_t>(Number(screen.Get(), L"/logscrdesc/Height").value_or(0));
  place.width = screenWidth > 0 ? screenWidth : place.left + width;
  place.height = screenHeight > 0 ? screenHeight : place.top + height;
  return place;
}

// libjpeg's scaled size for the same page: the smallest number of eighths that still leaves at
// least the pixels the page needs along each side, as the JPEG decoder of the other system
// decodes.
int64_t EighthsSide(int64_t side, unsigned eighths) {
  return (side * eighths + 7) / 8;
}

unsigned JpegEighths(int64_t width, int64_t height, int neededSide) {
  unsigned eighths = 1;
  for (int64_t side : {width, height}) {
    const int64_t need = neededSide > 0 ? std::min<int64_t>(side, neededSide) : side;
    eighths = std::max<unsigned>(eighths, static_cast<unsigned>((8 * need + side - 1) / side));
  }
  return std::min(eighths, 8u);
}

// Premultiplied BGRA on white paper: what a transparent part leaves is the paper.
uint32_t OnWhite(uint32_t bgra) {
  const uint32_t a = bgra >> 24;
  uint32_t r = (bgra >> 16) & 0xFF;
  uint32_t g = (bgra >> 8) & 0xFF;
  uint32_t b = bgra & 0xFF;
  if (a != 255) {
    r = std::min(255u, r + 255 - a);
    g = std::min(255u, g + 255 - a);
    b = std::min(255u, b + 255 - a);
  }
  return (r << 16) | (g << 8) | b;
}

// Every n-th pixel of every n-th row still too many: refused.
Result<void> CheckReducedSize(int64_t width, int64_t height, const WicRequest& request) {
  const int kx = ReductionFor(width, request.neededSide);
  const int ky = ReductionFor(height, request.neededSide);
  if (((width + kx - 1) / kx) * ((height + ky - 1) / ky) > request.maxPixels)
    return Fault(request.kind, TooLargeText(width, height, request.maxPixels));
  return {};
}

class FrameReader {
 public:
  FrameReader(IWICImagingFactory* factory, const WicRequest& request, Bitmap& into)
      : factory_(factory), request_(request), into_(into) {}

  Result<WicPicture> Read(IWICBitmapDecoder* decoder) {
    GUID container{};
    if (FAILED(decoder->GetContainerFormat(&container)) ||
        !IsEqualGUID(container, Container(request_.kind))) {
      return Fail("the file is not of this kind");
    }
    UINT frames = 0;
    HRESULT hr = decoder->GetFrameCount(&frames);
    if (FAILED(hr)) return Fail(Why("its pages cannot be counted", hr));
    if (frames == 0) return Fail("holds no page");
    if (frames > INT_MAX) return Fail("holds too many pages");
    const int index = request_.kind == PictureKind::Tiff ? request_.frame : 0;
    if (index < 0 || static_cast<UINT>(index) >= frames) return Fail("page is missing");
    ComPtr<IWICBitmapFrameDecode> frame;
    hr = decoder->GetFrame(static_cast<UINT>(index), &frame);
    if (FAILED(hr)) return Fail(Why("the page cannot be read", hr));
    UINT width = 0;
    UINT height = 0;
    hr = frame->GetSize(&width, &height);
    if (FAILED(hr) || width == 0 || height == 0 || width > INT_MAX || height > INT_MAX)
      return Fail("invalid page size");

    WicPicture picture;
    picture.frames = static_cast<int>(frames);
    WICPixelFormatGUID format{};
    picture.cmyk = SUCCEEDED(frame->GetPixelFormat(&format)) &&
                   IsEqualGUID(format, GUID_WICPixelFormat32bppCMYK);
    if (request_.kind == PictureKind::Tiff) Resolution(frame.Get(), picture);
    const Placement place = Place(request_.kind, decoder, frame.Get(), width, height);
    if (place.width > INT_MAX || place.height > INT_MAX) return Fail("invalid page size");
    if (request_.kind == PictureKind::Jpeg) {
      if (Result<void> read = ReadScaledJpeg(frame.Get(), width, height); !read)
        return read.error();
    } else if (Result<void> read = ReadReduced(frame.Get(), place, width, height); !read) {
      return read.error();
    }
    return picture;
  }

 private:
  Error Fail(const std::string& why) const { return Fault(request_.kind, why); }

  Error TooLarge(int64_t width, int64_t height) const {
    return Fail(TooLargeText(width, height, request_.maxPixels));
  }

  // The page's resolution tags (absent tags leave 0); where the codec offers no metadata, the
  // resolution it reports.
  void Resolution(IWICBitmapFrameDecode* frame, WicPicture& picture) const {
    ComPtr<IWICMetadataQueryReader> query;
    if (SUCCEEDED(frame->GetMetadataQueryReader(&query))) {
      const uint64_t unit = Number(query.Get(), L"/ifd/{ushort=296}").value_or(2);
      picture.dpiX = TiffDpi(query.Get(), L"/ifd/{ushort=282}", unit);
      picture.dpiY = TiffDpi(query.Get(), L"/ifd/{ushort=283}", unit);
      return;
    }
    double x = 0;
    double y = 0;
    if (SUCCEEDED(frame->GetResolution(&x, &y))) {
      picture.dpiX = x > 0 && x <= 100000 ? static_cast<int>(x + 0.5) : 0;
      picture.dpiY = y > 0 && y <= 100000 ? static_cast<int>(y + 0.5) : 0;
    }
  }

  Result<ComPtr<IWICBitmapSource>> Converted(IWICBitmapSource* source) const {
    ComPtr<IWICFormatConverter> converter;
    HRESULT hr = factory_->CreateFormatConverter(&converter);
    if (SUCCEEDED(hr)) {
      hr = converter->Initialize(source, GUID_WICPixelFormat32bppPBGRA, WICBitmapDitherTypeNone,
                                 nullptr, 0.0, WICBitmapPaletteTypeCustom);
    }
    if (FAILED(hr)) return Fail(Why("its pixels cannot be converted", hr));
    return ComPtr<IWICBitmapSource>(converter);
  }

  // JPEG is decoded at the scale the page needs by the codec itself (the scaler asks it for a
  // reduced decoding where it can give one).
  Result<void> ReadScaledJpeg(IWICBitmapFrameDecode* frame, UINT width, UINT height) {
    const unsigned eighths = JpegEighths(width, height, request_.neededSide);
    const int64_t outWidth = EighthsSide(width, eighths);
    const int64_t outHeight = EighthsSide(height, eighths);
    if (outWidth * outHeight > request_.maxPixels) return TooLarge(width, height);
    ComPtr<IWICBitmapSource> source(frame);
    if (eighths < 8) {
      ComPtr<IWICBitmapScaler> scaler;
      HRESULT hr = factory_->CreateBitmapScaler(&scaler);
      if (SUCCEEDED(hr)) {
        hr = scaler->Initialize(frame, static_cast<UINT>(outWidth), static_cast<UINT>(outHeight),
                                WICBitmapInterpolationModeFant);
      }
      if (FAILED(hr)) return Fail(Why("the picture cannot be reduced", hr));
      source = scaler;
    }
    const Placement whole{outWidth, outHeight, 0, 0};
    return ReadRows(source.Get(), whole, static_cast<UINT>(outWidth), static_cast<UINT>(outHeight),
                    1, 1, width, height);
  }

  Result<void> ReadReduced(IWICBitmapFrameDecode* frame, const Placement& place, UINT width,
                           UINT height) {
    if (Result<void> fits = CheckReducedSize(place.width, place.height, request_); !fits)
      return fits;
    const int kx = ReductionFor(place.width, request_.neededSide);
    const int ky = ReductionFor(place.height, request_.neededSide);
    return ReadRows(frame, place, width, height, kx, ky, place.width, place.height);
  }

  // Reads the source (width x height, placed on the picture) band by band into the picture of
  // place's size reduced by kx, ky; the picture keeps sourceWidth x sourceHeight as its size in
  // the file.
  Result<void> ReadRows(IWICBitmapSource* source, const Placement& place, UINT width, UINT height,
                        int kx, int ky, int64_t sourceWidth, int64_t sourceHeight) {
    // A band holds at least one whole row of the source: a row beyond the limit is refused too.
    if (static_cast<int64_t>(width) > request_.maxPixels)
      return TooLarge(sourceWidth, sourceHeight);
    Result<ComPtr<IWICBitmapSource>> converted = Converted(source);
    if (!converted) return converted.error();
    const int outWidth = static_cast<int>((place.width + kx - 1) / kx);
    const int outHeight = static_cast<int>((place.height + ky - 1) / ky);
    if (Result<void> sized = into_.Resize(outWidth, outHeight, 0xFFFFFF, request_.maxPixels);
        !sized)
      return sized;
    into_.SetSourceSize(static_cast<int>(sourceWidth), static_cast<int>(sourceHeight));
    const UINT band = static_cast<UINT>(
        std::clamp<std::size_t>(kBandPixels / width, 1, static_cast<std::size_t>(height)));
    if (static_cast<uint64_t>(width) * 4 * band > UINT_MAX) return TooLarge(width, height);
    std::vector<uint32_t> rows(static_cast<std::size_t>(width) * band);
    for (UINT top = 0; top < height; top += band) {
      const UINT count = std::min(band, height - top);
      const WICRect rect{0, static_cast<INT>(top), static_cast<INT>(width),
                         static_cast<INT>(count)};
      const HRESULT hr = (*converted)
                             ->CopyPixels(&rect, width * 4, width * 4 * count,
                                          reinterpret_cast<BYTE*>(rows.data()));
      if (FAILED(hr)) {
        into_.Clear();
        return Fail(Why("page data cannot be decoded", hr));
      }
      for (UINT r = 0; r < count; ++r) {
        const int64_t y = place.top + top + r;
        if (y < 0 || y >= place.height || y % ky != 0) continue;
        const uint32_t* src = rows.data() + static_cast<std::size_t>(r) * width;
        uint32_t* dst = into_.Row(static_cast<int>(y / ky));
        for (UINT i = 0; i < width; ++i) {
          const int64_t x = place.left + i;
          if (x >= place.width || x % kx != 0) continue;
          dst[x / kx] = OnWhite(src[i]);
        }
      }
    }
    return {};
  }

  IWICImagingFactory* factory_;
  const WicRequest& request_;
  Bitmap& into_;
};

// Runs `open` (which makes a decoder) and the frame reader inside a COM apartment.
template <typename Open>
Result<WicPicture> Decode(const WicRequest& request, Bitmap& into, Open open) {
  ComApartment apartment;
  if (!apartment.Usable())
    return Fault(request.kind, Why("the imaging component cannot be used", apartment.Status()));
  ComPtr<IWICImagingFactory> factory;
  HRESULT hr = CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                IID_PPV_ARGS(&factory));
  if (FAILED(hr)) return Fault(request.kind, Why("the imaging component cannot be used", hr));
  ComPtr<IWICBitmapDecoder> decoder;
  // The stream (for data in memory) lives as long as its decoder.
  ComPtr<IWICStream> stream;
  if (Result<void> opened = open(factory.Get(), stream, decoder); !opened) return opened.error();
  Result<WicPicture> picture = FrameReader(factory.Get(), request, into).Read(decoder.Get());
  if (!picture) into.Clear();
  return picture;
}

}  // namespace

Result<void> CheckGifScreen(const uint8_t* data, std::size_t size, const WicRequest& request) {
  if (size < 10 || std::string_view(reinterpret_cast<const char*>(data), 3) != "GIF") return {};
  return CheckReducedSize(data[6] | (data[7] << 8), data[8] | (data[9] << 8), request);
}

Result<WicPicture> DecodeWicFile(const std::string& path, const WicRequest& request, Bitmap& into) {
  return Decode(
      request, into,
      [&](IWICImagingFactory* factory, ComPtr<IWICStream>&,
          ComPtr<IWICBitmapDecoder>& decoder) -> Result<void> {
        const HRESULT hr = factory->CreateDecoderFromFilename(
            Wide(path).c_str(), nullptr, GENERIC_READ, WICDecodeMetadataCacheOnDemand, &decoder);
        if (FAILED(hr)) {
          return Fault(request.kind, Why(("the file " + path + " cannot be read").c_str(), hr));
        }
        return {};
      });
}

Result<WicPicture> DecodeWicMemory(const uint8_t* data, std::size_t size, const WicRequest& request,
                                   Bitmap& into) {
  if (size > UINT_MAX) return Fault(request.kind, "the file is too large");
  return Decode(request, into,
                [&](IWICImagingFactory* factory, ComPtr<IWICStream>& stream,
                    ComPtr<IWICBitmapDecoder>& decoder) -> Result<void> {
                  HRESULT hr = factory->CreateStream(&stream);
                  // The stream only reads the data it is given.
                  if (SUCCEEDED(hr)) {
                    hr = stream->InitializeFromMemory(const_cast<BYTE*>(data),
                                                      static_cast<DWORD>(size));
                  }
                  if (SUCCEEDED(hr)) {
                    hr = factory->CreateDecoderFromStream(stream.Get(), nullptr,
                                                          WICDecodeMetadataCacheOnDemand, &decoder);
                  }
                  if (FAILED(hr)) return Fault(request.kind, Why("cannot be decoded", hr));
                  return {};
                });
}

}  // namespace platform::win32
