// spoolconvert: decodes or renders one document from outside in a process of its own, which the
// program starts under memory and time limits; what it did goes to standard output line by line:
//   pages <written> <count>   (pdf: a page is complete in the TIFF; picture: every page decoded)
//   fail <pages|memory|damaged> <text>
// Usage:
//   spoolconvert pdf <dpi> <page limit> <input PDF> <output TIFF>
//   spoolconvert picture <needed side> <input picture> [<read from>]
// (read from: where the picture is read when not at its name, which then tells only its type)
//   spoolconvert page <dpi> <page, 1-based> <input PDF> <output TIFF>
#include <cstdio>
#include <exception>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "pdfrender/MultipageTiff.h"
#include "pdfrender/PdfDocument.h"
#include "platform/Bitmap.h"
#include "platform/ImageReader.h"

namespace {

void Say(const std::string& line) {
  std::fputs((line + "\n").c_str(), stdout);
  std::fflush(stdout);
}

// What the decoders and the renderer say when an allocation failed.
bool AboutMemory(const std::string& text) {
  for (const char* word : {"memory", "alloc", "Memory", "Alloc"})
    if (text.find(word) != std::string::npos) return true;
  return false;
}

int Fail(const std::string& why) {
  Say(std::string("fail ") + (AboutMemory(why) ? "memory " : "damaged ") + why);
  return 2;
}

bool HasEnding(const std::string& path, const std::vector<std::string>& endings) {
  std::string lower;
  for (char c : path) lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  for (const std::string& ending : endings)
    if (lower.size() >= ending.size() &&
        lower.compare(lower.size() - ending.size(), ending.size(), ending) == 0)
      return true;
  return false;
}

int ConvertPdf(double dpi, long pageLimit, const std::string& input, const std::string& output) {
  pdfrender::ConversionOptions options;
  options.dpi = dpi;
  long pagesOfDocument = 0;
  options.pagesWritten = [&](int written, int pageCount) {
    pagesOfDocument = pageCount;
    if (pageCount > pageLimit) return false;
    Say("pages " + std::to_string(written) + " " + std::to_string(pageCount));
    return true;
  };
  std::string error;
  if (pdfrender::ConvertToMultipageTiff(input, output, options, &error)) return 0;
  if (pagesOfDocument > pageLimit) {
    Say("fail pages " + std::to_string(pagesOfDocument));
    return 2;
  }
  return Fail(error);
}

// One page into a TIFF of its own, as the SQ engine renders its page images.
int RenderPage(double dpi, int page, const std::string& input, const std::string& output) {
  std::string error;
  const std::unique_ptr<pdfrender::PdfDocument> document =
      pdfrender::PdfDocument::Open(input, "", pdfrender::ConversionOptions().storeBytes, &error);
  if (!document) return Fail(error);
  if (page < 1 || page > document->PageCount())
    return Fail("there is no page " + std::to_string(page));
  const std::unique_ptr<pdfrender::PageRenderer> renderer = document->NewRenderer();
  if (!renderer) return Fail("no renderer");
  if (!pdfrender::WritePageTiff(*renderer, page - 1, dpi, output, &error)) return Fail(error);
  Say("pages 1 1");
  return 0;
}

// Every page decoded as the print path decodes it.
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

int Run(const std::vector<std::string>& args) {
  if (args.size() == 5 && args[0] == "pdf")
    return ConvertPdf(std::stod(args[1]), std::stol(args[2]), args[3], args[4]);
  if ((args.size() == 3 || args.size() == 4) && args[0] == "picture")
    return DecodePicture(std::stoi(args[1]), args[2], args.size() == 4 ? args[3] : std::string());
  if (args.size() == 5 && args[0] == "page")
    return RenderPage(std::stod(args[1]), std::stoi(args[2]), args[3], args[4]);
  std::fputs(
      "usage: spoolconvert pdf <dpi> <page limit> <PDF> <TIFF> | picture <side> <file> [<read "
      "from>] "
      "| page "
      "<dpi> <page> <PDF> <TIFF>\n",
      stderr);
  return 64;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return Run(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const std::bad_alloc&) {
    Say("fail memory out of memory");
    return 2;
  } catch (const std::exception& e) {
    return Fail(e.what());
  }
}
