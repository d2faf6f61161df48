// Runs the HQ conversion once on a PDF and prints the seconds it took.
#include <chrono>
#include <cstdio>
#include <string>

#include "pdf2image/Pdf2Image.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <input.pdf> <output folder>\n", argv[0]);
    return 2;
  }
  const std::string line = std::string("-d 300 -o \"") + argv[2] +
                           "\" --prefix pdftemp --multipage -f tif \"" + argv[1] + "\"";
  const auto start = std::chrono::steady_clock::now();
  const int32_t result = Pdf2ImageConvert(line.c_str(), 0, 0);
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  std::printf("%.3f\n", took.count());
  return result == 0 ? 0 : 1;
}
