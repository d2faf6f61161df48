// The channel and settings files are one format on every system: each build writes the same
// records and values into exactly the bytes of the files kept here, and reads those files back as
// the same records and values. Together the Linux and the Windows run of this test show that
// either build reads what the other writes. (SPOOLWATCH_INTEROP_OUT, when set, names a folder the
// writer test copies its files into, to renew the kept ones after a deliberate format change.)
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "kernel/Kernel.h"
#include "kernel/PrintChannel.h"
#include "kernel/SettingsValues.h"
#include "platform/Text.h"

namespace fs = std::filesystem;

namespace {

const char* const kFiles[] = {"Spoolwatcher.ini", "Spoolwatcher.apc"};

fs::path Kept(const char* name) {
  return fs::path(platform::Utf8ToUtf16(SPOOLWATCH_INTEROP_DIR)) / name;
}

std::string Bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A folder of the test's own as the kernel's application directory.
class AppFolder {
 public:
  AppFolder() {
    path_ = fs::temp_directory_path() / ("spoolwatch-interop-" + std::to_string(std::rand()) + "-" +
                                         std::to_string(reinterpret_cast<std::uintptr_t>(this)));
    fs::create_directories(path_);
  }
  ~AppFolder() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  const fs::path& Path() const { return path_; }
  std::string ForKernel() const { return platform::Utf16ToUtf8(path_.u16string()) + "/"; }

 private:
  fs::path path_;
};

SettingsValues Values() {
  SettingsValues v;
  // 8-bit text in the system's code page: ASCII is the same in every code page (UTF-8 on Linux,
  // the ANSI code page on Windows), other letters are not.
  v.DefaultFileFolder = u"C:\\Spool\\Eingang";
  v.StartUpCheck = true;
  v.MaxCPUload = 75;
  v.UseHQengine = true;
  v.MaxLogSize = 2500;
  v.LogTime = true;
  v.LogPrinter = true;
  v.MaxPages = 50;
  v.MaxDocumentTime = 90;
  return v;
}

PrintChannel Channel(int which) {
  PrintChannel c = PrintChannel::Zero();
  c.InputFolder.Set(which == 0 ? u"C:\\Spool\\Eingang \u00fc\u20ac" : u"\\\\server\\share\\in");
  c.ArchiveFolder.Set(u"D:\\Archiv");
  c.TextNote.Set(u"<D> <P> \u00e4");
  c.PrinterName.Set(which == 0 ? u"raw" : u"Etiketten \u00f6");
  c.StartSequence.Set("<ESC>E");
  c.StopSequence.Set("<FF>");
  c.Copies.Set(which + 2);
  c.ScanInterval.Set(7);
  c.BorderDots.Set(40);
  c.FitToPage = 1;
  c.ForceLandscape = static_cast<uint8_t>(which);
  c.MoveAfterPrint = 1;
  c.Active = 1;
  c.PageWidthMm.Set(210);
  c.PageHeightMm.Set(297);
  c.ActiveFromHour.Set("6");
  c.ActiveToHour.Set("22");
  c.TextNotePosition = 'C';
  c.WatermarkEnabled = 1;
  // A settings block the file carries as it is.
  c.DriverSettingsSize.Set(300);
  for (int i = 0; i < 300; ++i)
    c.DriverSettings[static_cast<std::size_t>(i)] = static_cast<uint8_t>(i * 7 + which);
  return c;
}

// The file with the application directory the kernel wrote into it shown as "<app>": the one
// place where the files of two runs differ.
std::string WithoutAppDirectory(std::string text, const std::string& appDirectory) {
  for (std::size_t at = text.find(appDirectory); !appDirectory.empty() && at != std::string::npos;
       at = text.find(appDirectory, at))
    text.replace(at, appDirectory.size(), "<app>");
  return text;
}

TEST(FileInterop, WrittenFilesAreTheKeptFilesByteForByte) {
  AppFolder app;
  C_Kernel kernel(app.ForKernel());
  ASSERT_TRUE(kernel.WriteSettingsFile(Values()));
  ASSERT_EQ(kernel.AddChannelToFile(Channel(0)), 0);
  ASSERT_EQ(kernel.AddChannelToFile(Channel(1)), 1);
  const std::string appDirectory = kernel.AppDirectory();
  if (const char* out = std::getenv("SPOOLWATCH_INTEROP_OUT")) {
    for (const char* name : kFiles) {
      std::ofstream(fs::path(out) / name, std::ios::binary)
          << WithoutAppDirectory(Bytes(app.Path() / name), appDirectory);
    }
  }
  for (const char* name : kFiles) {
    const std::string kept = Bytes(Kept(name));
    ASSERT_FALSE(kept.empty()) << Kept(name);
    EXPECT_TRUE(WithoutAppDirectory(Bytes(app.Path() / name), appDirectory) == kept)
        << name << " differs from the kept file";
  }
}

TEST(FileInterop, KeptFilesReadBackAsTheRecordsAndValues) {
  AppFolder app;
  for (const char* name : kFiles) fs::copy_file(Kept(name), app.Path() / name);
  C_Kernel kernel(app.ForKernel());
  EXPECT_GE(kernel.ReadSettings(false), 1);
  EXPECT_EQ(kernel.ReadSettingsValues(), Values());
  ASSERT_EQ(kernel.ChannelCount(), 2);
  for (int i = 0; i < 2; ++i) {
    const PrintChannel expected = Channel(i);
    EXPECT_EQ(std::memcmp(kernel.Channel(i).Bytes(), expected.Bytes(), PrintChannel::kSize), 0)
        << "channel " << i;
  }
}

}  // namespace
