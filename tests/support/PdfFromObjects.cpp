#include "PdfFromObjects.h"

#include <cstdio>

std::string PdfFromObjects(const std::vector<std::string>& objects) {
  std::string pdf = "%PDF-1.4\n";
  std::vector<std::size_t> offsets;
  for (std::size_t i = 0; i < objects.size(); ++i) {
    offsets.push_back(pdf.size());
    pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  std::size_t xref = pdf.size();
  pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (std::size_t offset : offsets) {
    char line[32];
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
    pdf += line;
  }
  pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) +
         " /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  return pdf;
}

// A PDF whose page tree is a DAG: every node holds its child twice, levels deep, so that it
// claims 2^levels pages in a few KB.
std::string PageTreeDagPdf(int levels) {
  const int kLevels = levels;
  std::vector<std::string> objects{"<< /Type /Catalog /Pages 2 0 R >>"};
  for (int level = 0; level < kLevels; ++level) {
    const int self = 2 + level;
    const std::string child = std::to_string(self + 1) + " 0 R";
    objects.push_back("<< /Type /Pages /Kids [" + child + " " + child + "] /Count " +
                      std::to_string(1LL << (kLevels - level)) + " >>");
  }
  const int leaf = 2 + kLevels;
  objects.push_back("<< /Type /Page /Parent " + std::to_string(leaf - 1) +
                    " 0 R /MediaBox [0 0 595 842] /Contents " + std::to_string(leaf + 1) +
                    " 0 R >>");
  objects.push_back("<< /Length 35 >>\nstream\n0 0 1 rg 100 100 200 200 re f\nendstream");
  return PdfFromObjects(objects);
}

// A PDF whose one picture is a JBIG2 page of width x height dots: the stream of a few hundred bytes
// makes the decoder allocate the whole page, while the picture claims 100 x 100 dots.
std::string Jbig2PagePdf(uint32_t width, uint32_t height) {
  const auto be32 = [](uint32_t v) {
    return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16),
                       static_cast<char>(v >> 8), static_cast<char>(v)};
  };
  // A segment header: number, type, no referred segments, page 1, data length.
  const auto segment = [&](uint32_t number, char type, const std::string& data) {
    return be32(number) + type + '\0' + '\1' + be32(static_cast<uint32_t>(data.size())) + data;
  };
  const std::string pageInfo = be32(width) + be32(height) + be32(0) + be32(0) + '\0' + '\0' + '\0';
  // An immediate generic region over the whole page, arithmetic coded, template 0.
  const std::string region = be32(width) + be32(height) + be32(0) + be32(0) + '\0' + '\x08' +
                             std::string("\x03\xFF\xFD\xFF\x02\xFE\xFE\xFE", 8) +
                             std::string(64, '\0') + "\xFF\xAC";
  const std::string stream =
      segment(0, '\x30', pageInfo) + segment(1, '\x26', region) + segment(2, '\x31', "");
  return PdfFromObjects({
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /XObject << /Im0 5 0 R "
      ">> >> /Contents 4 0 R >>",
      "<< /Length 29 >>\nstream\nq 595 0 0 842 0 0 cm /Im0 Do Q\nendstream",
      "<< /Type /XObject /Subtype /Image /Width 100 /Height 100 /ColorSpace /DeviceGray "
      "/BitsPerComponent 1 /Filter /JBIG2Decode /Length " +
          std::to_string(stream.size()) + " >>\nstream\n" + stream + "\nendstream",
  });
}
