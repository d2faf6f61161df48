// bitmap_bench make <folder>          writes the benchmark's pictures into the folder
// bitmap_bench print <file> <out.pdf> prints a picture on an A4 600-dpi channel into a PDF file
//                                     and reports the seconds it took
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include <tiffio.h>

#include "FileSpooler.h"
#include "ImageWriters.h"
#include "KernelState.h"
#include "kernel/Kernel.h"
#include "platform/Path.h"
#include "platform/PrinterCanvas.h"

namespace {

// A photo-like picture: smooth gradients with some detail, so JPEG sizes are realistic.
fixtures::Picture Photo(int w, int h) {
  return fixtures::MakePicture(w, h, [](int x, int y) {
    uint32_t r = static_cast<uint32_t>((x * 255) / 2480 + ((x * y) >> 9) % 32) & 0xFF;
    uint32_t g = static_cast<uint32_t>((y * 255) / 3508 + ((x ^ y) & 15)) & 0xFF;
    uint32_t b = static_cast<uint32_t>(128 + ((x / 40 + y / 40) % 2) * 60) & 0xFF;
    return r << 16 | g << 8 | b;
  });
}

// A rendered text page in RGB, as the PDF engine writes its pages.
fixtures::Picture TextPage(int w, int h, int seed) {
  return fixtures::MakePicture(w, h, [seed](int x, int y) {
    bool ink = y > 200 && y < 3300 && x > 200 && x < 2280 && (y % 60) < 30 &&
               ((x * 7 + y * 3 + seed) % 23) < 9;
    return ink ? 0x202020u : 0xFFFFFFu;
  });
}

int Make(const std::filesystem::path& folder) {
  std::filesystem::create_directories(folder);
  fixtures::WriteFile(folder / "photo.jpg", fixtures::JpegBytes(Photo(2480, 3508), 90));
  // Five different pages, repeated: every page is compressed and decoded on its own.
  std::vector<fixtures::Picture> texts;
  for (int i = 0; i < 5; ++i) texts.push_back(TextPage(2480, 3508, i));
  auto pages = [&texts](int count) {
    std::vector<fixtures::TiffPage> list;
    for (int i = 0; i < count; ++i) {
      list.push_back({texts[static_cast<std::size_t>(i) % texts.size()], COMPRESSION_LZW, false,
                      false, 300, 300});
    }
    return list;
  };
  fixtures::WriteTiff(folder / "three.tif", pages(3));
  fixtures::WriteTiff(folder / "pages10.tif", pages(10));
  fixtures::WriteTiff(folder / "pages100.tif", pages(100));
  return 0;
}

int Print(const std::string& file, const std::string& out) {
  C_Kernel kernel(std::filesystem::temp_directory_path().string() + "/");
  kernel.UseSpooler(MakeFileSpooler(out));
  kernel.Printer().Printers();
  kernel.Printer().SetPrinterIndex(0);
  PrintChannel& ch = StateOf(kernel).CurrentChannel;
  ch.PrinterDpiX.Set(600);
  ch.PrinterDpiY.Set(600);
  ch.PageWidthMm.Set(210);
  ch.PageHeightMm.Set(297);
  ch.TextNotePosition = 'F';
  ch.TextNote.Set(u"Page <P> of <A>");
  StateOf(kernel).JobPage = StateOf(kernel).JobPageCount = 1;
  auto start = std::chrono::steady_clock::now();
  if (kernel.PrintBitmapFile(platform::Path(file), 1, u"bench").Failed()) return 1;
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("%.3f\n", seconds);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "make") == 0) return Make(argv[2]);
  if (argc == 4 && std::strcmp(argv[1], "print") == 0) return Print(argv[2], argv[3]);
  std::fprintf(stderr, "usage: bitmap_bench make <folder> | print <file> <out.pdf>\n");
  return 2;
}
