// decodemem_bench make <folder>               writes the hostile files (HostileFiles.h)
// decodemem_bench decode <file> <neededSide>  decodes one at the size a page of that many dots
//                                             along its longer side needs (0: whole) and tells
//                                             what came out; run under /usr/bin/time -f %M for
//                                             the peak memory
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <optional>
#include <string>

#include "HostileFiles.h"
#include "platform/Bitmap.h"
#include "platform/ImageReader.h"

namespace {

int Decode(const std::string& path, int neededSide) {
  platform::Bitmap bitmap;
  platform::ImageReader reader;
  reader.AttachedBitmap(&bitmap);
  reader.Params.NeededSide = neededSide;
  const std::string ext = path.substr(path.rfind('.') + 1);
  std::optional<platform::Error> refused;
  if (ext == "bmp") {
    refused = platform::ErrorOf(bitmap.LoadFromFile(path, platform::kDefaultMaxPixels, neededSide));
  } else if (ext == "jpg") {
    refused = platform::ErrorOf(reader.LoadFromFileJpeg(path));
  } else if (ext == "gif") {
    refused = platform::ErrorOf(reader.LoadFromFileGIF(path));
  } else {
    refused = platform::ErrorOf(reader.LoadFromFileTIFF(path));
  }
  // Every pixel read once, so pixels decoded only on demand count too.
  if (!refused) refused = platform::ErrorOf(bitmap.Decode());
  if (refused) {
    std::printf("refused: %s\n", refused->text.c_str());
    return 0;
  }
  const uint32_t* data = bitmap.Data();
  uint32_t sum = 0;
  for (std::size_t i = 0; i < static_cast<std::size_t>(bitmap.Width()) * bitmap.Height(); ++i)
    sum += data[i];
  std::printf("%d x %d of %d x %d (checksum %08x)\n", bitmap.Width(), bitmap.Height(),
              bitmap.SourceWidth(), bitmap.SourceHeight(), sum);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "make") == 0) {
    hostile::WriteAll(argv[2]);
    return 0;
  }
  if (argc == 4 && std::strcmp(argv[1], "decode") == 0) return Decode(argv[2], std::atoi(argv[3]));
  std::fprintf(stderr, "usage: decodemem_bench make <folder> | decode <file> <neededSide>\n");
  return 2;
}
