/*
 * Helpers the tests share: whole-file byte reads and writes that throw when a file cannot be
 * opened, UTF-16LE encoding and strict decoding, a forked run under a file size limit, a recorder
 * of kernel log messages, a preset print channel, and setup error codes as numbers. The recorder's
 * callback captures this, so it must be attached before the messages it should see are sent and
 * must outlive the kernel's use of it.
 */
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
    // Low byte first: u'A' (0x0041) gives the bytes 0x41, 0x00.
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
    // fn's result returns to the parent as the exit code, and the size limit ends with the child,
    // so the test process keeps none.
    _exit(fn() ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // A child ended by a signal, for example a crash inside fn, fails the test here and gives false.
  EXPECT_TRUE(WIFEXITED(status));
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::optional<std::string> StrictUtf16LeToUtf8(const std::string& bytes) {
  iconv_t cd = iconv_open("UTF-8", "UTF-16LE");
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  // Two UTF-16 bytes give at most three UTF-8 bytes, so twice the input size plus 16 is always
  // room enough; 4 input bytes get 24.
  std::string out(bytes.size() * 2 + 16, '\0');
  char* in = const_cast<char*>(bytes.data());
  std::size_t inLeft = bytes.size();
  char* to = out.data();
  std::size_t outLeft = out.size();
  std::size_t r = iconv(cd, &in, &inLeft, &to, &outLeft);
  iconv_close(cd);
  // An invalid sequence, or input left unconverted such as an odd final byte, gives nothing.
  if (r == static_cast<std::size_t>(-1) || inLeft != 0) return std::nullopt;
  // Trims the buffer to the bytes iconv actually wrote.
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
  // i + 1 < size keeps the pair in range, and the first marker found wins. With no marker, every
  // text is returned.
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
