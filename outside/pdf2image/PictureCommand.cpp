/*
 * Decodes a picture file through the platform reader, choosing the decoder by the file's ending:
 * BMP, JPEG, GIF, or otherwise TIFF. NeededSide and ReadFrom are passed on to the decoder, and the
 * page count is reported with Say; only the TIFF path can report more than one page.
 */
#include <string>
#include <vector>

#include "ConversionCommands.h"
#include "platform/Bitmap.h"
#include "platform/ImageReader.h"

namespace spoolconvert {

namespace {

// Lowercases ASCII letters only before comparing, so "SCAN.JPG" matches ".jpg".
bool HasEnding(const std::string& path, const std::vector<std::string>& endings) {
  std::string lower;
  for (char c : path) lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  for (const std::string& ending : endings)
    if (lower.size() >= ending.size() &&
        lower.compare(lower.size() - ending.size(), ending.size(), ending) == 0)
      return true;
  return false;
}

}  // namespace

int DecodePicture(int neededSide, const std::string& input, const std::string& readFrom) {
  platform::Bitmap bitmap;
  platform::ImageReader reader;
  reader.Params.NeededSide = neededSide;
  reader.Params.ReadFrom = readFrom;
  reader.AttachedBitmap(&bitmap);
  int pages = 1;
  platform::Result<void> loaded;
  if (HasEnding(input, {".bmp"})) {
    loaded = bitmap.LoadFromFile(input, platform::kDefaultMaxPixels, neededSide, readFrom);
  } else if (HasEnding(input, {".jpg", ".jpeg"})) {
    loaded = reader.LoadFromFileJpeg(input);
  } else if (HasEnding(input, {".gif"})) {
    loaded = reader.LoadFromFileGIF(input);
  } else {
    // pages starts at 1 and is replaced by the count each TIFF load returns. A 3-page file
    // therefore loads indexes 0, 1 and 2, each into a freshly reset bitmap.
    for (int page = 0; page < pages; ++page) {
      reader.Params.ImageIndex = page;
      bitmap = platform::Bitmap();
      const platform::Result<int> count = reader.LoadFromFileTIFF(input);
      if (!count) return Fail(count.error().text);
      pages = *count;
    }
  }
  if (!loaded) return Fail(loaded.error().text);
  Say("pages " + std::to_string(pages) + " " + std::to_string(pages));
  return 0;
}

}  // namespace spoolconvert
