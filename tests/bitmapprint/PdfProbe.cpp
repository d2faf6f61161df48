/*
 * Wraps poppler's pdfinfo, pdftotext and pdftoppm: Run reads each command's whole standard output,
 * stderr is discarded, and the result is parsed. Render turns pdftoppm's binary P6 PPM into a
 * Raster, whose At and DarkPixels index its packed RGB bytes. CrossReferenceFault works on a PDF's
 * bytes alone, following the last startxref to an xref table and checking each in-use entry
 * against the bytes at its offset.
 */
#include "PdfProbe.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>

namespace pdfprobe {
namespace {

std::string Run(const std::string& command) {
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  if (!pipe) throw std::runtime_error("cannot run " + command);
  std::string out;
  char buffer[4096];
  std::size_t n = 0;
  while ((n = fread(buffer, 1, sizeof buffer, pipe.get())) > 0) out.append(buffer, n);
  return out;
}

std::string Quote(const std::filesystem::path& p) {
  // Single quotes make the shell take a path with spaces as one word.
  return "'" + p.string() + "'";
}

}  // namespace

int PageCount(const std::filesystem::path& pdf) {
  std::istringstream info(Run("pdfinfo " + Quote(pdf) + " 2>/dev/null"));
  std::string line;
  while (std::getline(info, line)) {
    // rfind at position 0 tests for the prefix; stoi skips the spaces after the six-character
    // label.
    if (line.rfind("Pages:", 0) == 0) return std::stoi(line.substr(6));
  }
  // -1 when pdfinfo printed no Pages line, for example when it could not open the file.
  return -1;
}

std::string PageText(const std::filesystem::path& pdf, int page) {
  std::string p = std::to_string(page);
  return Run("pdftotext -f " + p + " -l " + p + " " + Quote(pdf) + " - 2>/dev/null");
}

uint32_t Raster::At(int x, int y) const {
  // Three bytes per pixel, row by row: with width 10, pixel (2, 1) starts at byte (1 * 10 + 2) * 3
  // = 36.
  std::size_t i = (static_cast<std::size_t>(y) * width + x) * 3;
  return (static_cast<uint32_t>(rgb[i]) << 16) | (rgb[i + 1] << 8) | rgb[i + 2];
}

int Raster::DarkPixels(int left, int top, int right, int bottom, int level) const {
  int count = 0;
  for (int y = std::max(0, top); y < std::min(bottom, height); ++y) {
    for (int x = std::max(0, left); x < std::min(right, width); ++x) {
      uint32_t c = At(x, y);
      int brightness = (((c >> 16) & 0xFF) + ((c >> 8) & 0xFF) + (c & 0xFF)) / 3;
      if (brightness < level) ++count;
    }
  }
  return count;
}

Raster Render(const std::filesystem::path& pdf, int page, int dpi) {
  std::string p = std::to_string(page);
  std::string ppm = Run("pdftoppm -f " + p + " -l " + p + " -r " + std::to_string(dpi) + " " +
                        Quote(pdf) + " 2>/dev/null");
  // Binary PPM: "P6\n<w> <h>\n255\n" then the pixels.
  std::istringstream in(ppm);
  std::string magic;
  Raster r;
  int max = 0;
  in >> magic >> r.width >> r.height >> max;
  if (magic != "P6" || max != 255) throw std::runtime_error("pdftoppm gave no picture");
  // Consumes the single whitespace byte after 255, so tellg lands on the first pixel byte.
  in.get();
  std::size_t size = static_cast<std::size_t>(r.width) * r.height * 3;
  std::size_t at = static_cast<std::size_t>(in.tellg());
  if (ppm.size() < at + size) throw std::runtime_error("pdftoppm's picture is short");
  r.rgb.assign(ppm.begin() + static_cast<std::ptrdiff_t>(at),
               ppm.begin() + static_cast<std::ptrdiff_t>(at + size));
  return r;
}

std::string CrossReferenceFault(const std::string& pdf) {
  const std::size_t start = pdf.rfind("startxref\n");
  if (start == std::string::npos) return "no startxref";
  // Skips the ten characters of "startxref\n" to reach the table's offset.
  const long long table = std::atoll(pdf.c_str() + start + 10);
  if (table < 0 || static_cast<std::size_t>(table) >= start ||
      pdf.compare(static_cast<std::size_t>(table), 5, "xref\n") != 0) {
    return "startxref " + std::to_string(table) + " does not name a table";
  }
  std::size_t pos = static_cast<std::size_t>(table) + 5;
  int entries = 0;
  while (pdf.compare(pos, 7, "trailer") != 0) {
    long long first = 0, count = 0;
    if (std::sscanf(pdf.c_str() + pos, "%lld %lld", &first, &count) != 2 || count < 0)
      return "unreadable section at " + std::to_string(pos);
    // Moves past the section's "first count" line to its first entry.
    pos = pdf.find('\n', pos) + 1;
    // Each entry is 20 bytes; byte 17 is 'n' for an object in use, and other entries are skipped.
    for (long long i = 0; i < count; ++i, pos += 20) {
      if (pos + 20 > pdf.size()) return "the table is cut";
      if (pdf[pos + 17] != 'n') continue;
      const std::size_t offset = std::strtoull(pdf.c_str() + pos, nullptr, 10);
      const std::string object = std::to_string(first + i) + " 0 obj";
      if (pdf.compare(offset, object.size(), object) != 0)
        return "object " + std::to_string(first + i) + " is not at " + std::to_string(offset);
      ++entries;
    }
  }
  // An empty string means the table passed every check.
  return entries > 0 ? "" : "the table names no object";
}

}  // namespace pdfprobe
