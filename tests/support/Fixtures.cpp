#include "Fixtures.h"

#include <gtest/gtest.h>
#include <iconv.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "platform/Text.h"

std::string ReadFileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFileBytes(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error("cannot write " + path.string());
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string Utf16Le(std::u16string_view text) {
  std::string out;
  for (char16_t c : text) {
    out += static_cast<char>(c & 0xFF);
    out += static_cast<char>(c >> 8);
  }
  return out;
}

bool RunWithFileSizeLimit(uint64_t limit, const std::function<bool()>& fn) {
  pid_t pid = fork();
  if (pid == 0) {
    signal(SIGXFSZ, SIG_IGN);  // a write beyond the limit then fails with EFBIG
    rlimit rl{limit, limit};
    setrlimit(RLIMIT_FSIZE, &rl);
    _exit(fn() ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status));
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::optional<std::string> StrictUtf16LeToUtf8(const std::string& bytes) {
  iconv_t cd = iconv_open("UTF-8", "UTF-16LE");
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  std::string out(bytes.size() * 2 + 16, '\0');
  char* in = const_cast<char*>(bytes.data());
  std::size_t inLeft = bytes.size();
  char* to = out.data();
  std::size_t outLeft = out.size();
  std::size_t r = iconv(cd, &in, &inLeft, &to, &outLeft);
  iconv_close(cd);
  if (r == static_cast<std::size_t>(-1) || inLeft != 0) return std::nullopt;
  out.resize(out.size() - outLeft);
  return out;
}

void MessageRecorder::Attach(C_Kernel& kernel) {
  kernel.SetLogCallback([this](const std::u16string& text, int32_t replaceLast) {
    entries.push_back({text, replaceLast});
  });
}

std::vector<std::string> MessageRecorder::Texts() const {
  std::vector<std::string> out;
  for (const auto& e : entries) out.push_back(platform::Utf16ToUtf8(e.text));
  return out;
}

std::vector<std::string> MessageRecorder::TextsBeforeSystemCheck() const {
  std::vector<std::string> all = Texts();
  for (std::size_t i = 0; i + 1 < all.size(); ++i)
    if (all[i] == " " && all[i + 1] == std::string(60, '=')) return {all.begin(), all.begin() + i};
  return all;
}

PrintChannel ScannedChannel(const std::string& folder, const std::string& printer) {
  PrintChannel c = PrintChannel::Zero();
  c.InputFolder.Set(platform::Utf8ToUtf16(folder));
  c.PrinterName.Set(platform::Utf8ToUtf16(printer));
  c.Copies.Set(1);
  c.ScanInterval.Set(1);
  c.ScanCountdown.Set(1);
  c.ActiveFromHour.Set("0");
  c.ActiveToHour.Set("0");
  c.DeleteAfterPrint = 1;
  c.Active = 1;
  return c;
}

std::vector<int32_t> Numbers(const std::vector<SetupError>& codes) {
  std::vector<int32_t> numbers;
  for (SetupError code : codes) numbers.push_back(static_cast<int32_t>(code));
  return numbers;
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
