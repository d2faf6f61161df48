#pragma once
// The fault campaign's installed service, its channels, the files dropped into them and what the
// spooler printed of them: shared by every campaign of faults.
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "Fixtures.h"
#include "ImageWriters.h"
#include "InstalledService.h"
#include "SystemdSupport.h"
#include "TempDir.h"
#include "TestSpooler.h"
#include "kernel/Kernel.h"
#include "kernel/SettingsValues.h"
#include "platform/Text.h"
#include "service/NTService.h"
#include "service/UnitFile.h"

namespace campaign {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

inline const fs::path kDropIn = "/etc/systemd/system/spoolwatcher.service.d";
inline constexpr char kUnit[] = "spoolwatcher.service";

enum class Kind { Raw, Picture, Pdf };
inline const char* const kKindNames[] = {"raw", "picture", "PDF"};

struct Input {
  Kind kind;
  fs::path folder;
  std::string name;
  std::string bytes;
  fs::path archive;         // where a moved file lands; empty when the channel deletes
  bool superseded = false;  // replaced by the test before it could be printed: not counted
};

// A channel as Install makes it: its input folder (made) and its archive folder (not made: a
// campaign may want it missing), both relative to the installed folder; no archive: deletes.
struct ChannelSetup {
  std::string folder;
  std::string queue;
  std::string archive;
  bool pdfViaBitmap = false;  // a PDF goes to the printer as page images
};

struct Counts {
  int kills = 0;
  int crashes = 0;
  int lost = 0;
  int printedTwiceAfterKill = 0;
  int printedAgainAfterFailedStep = 0;
  int tempLeftovers = 0;
  int badLogs = 0;
};

inline void Sleep(std::chrono::milliseconds d) {
  std::this_thread::sleep_for(d);
}

inline std::string Tool(const std::vector<std::string>& args) {
  std::string out;
  RunTool(args, &out);
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

inline std::string MainPid() {
  return Tool({"systemctl", "show", "--property=MainPID", "--value", kUnit});
}

// Every line ends with CR LF, the file begins with the byte order mark, and surrogates come in
// pairs: what a kill in the middle of a write could break.
inline bool WellFormedUtf16Log(const fs::path& file, std::string* why) {
  const auto fail = [why](const std::string& problem, std::size_t at = 0) {
    *why = problem + (at ? " at character " + std::to_string(at) : std::string());
    return false;
  };
  const std::string bytes = ReadFileBytes(file);
  if (bytes.size() < 2 || bytes.compare(0, 2, "\xFF\xFE") != 0) return fail("no BOM");
  if (bytes.size() % 2 != 0) return fail("odd byte count");
  std::u16string text;
  for (std::size_t i = 2; i + 1 < bytes.size(); i += 2)
    text += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                  (static_cast<unsigned char>(bytes[i + 1]) << 8));
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c == 0) return fail("NUL", i);
    if (c >= 0xD800 && c <= 0xDBFF) {
      if (i + 1 >= text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF)
        return fail("lone high surrogate", i);
      ++i;
    } else if (c >= 0xDC00 && c <= 0xDFFF) {
      return fail("lone low surrogate", i);
    } else if (c == u'\n' && (i == 0 || text[i - 1] != u'\r')) {
      return fail("LF without CR", i);
    }
  }
  if (text.size() < 2 || text.compare(text.size() - 2, 2, u"\r\n") != 0)
    return fail("last line not ended");
  return true;
}

class Campaign {
 public:
  // Each campaign of the test program draws its own files from the seed: the spooler's captures
  // outlive a campaign, and a file of the same bytes printed by an earlier one would count.
  Campaign() : rng_(Seed() + Ordinal()++) {}

  static unsigned Seed() {
    static const unsigned seed = [] {
      const char* given = std::getenv("SPOOLWATCH_CAMPAIGN_SEED");
      return given ? static_cast<unsigned>(std::strtoul(given, nullptr, 10))
                   : static_cast<unsigned>(std::random_device{}());
    }();
    return seed;
  }

  static unsigned& Ordinal() {
    static unsigned campaigns = 0;
    return campaigns;
  }

  int Random(int low, int high) { return std::uniform_int_distribution<int>(low, high)(rng_); }

  // --- the program -------------------------------------------------------------------------------
  void Install(const std::string& cupsServer) {
    Install(cupsServer, {{"in-raw", "c-raw", ""},
                         {"in-picture", "c-picture", ""},
                         {"in-pdf", "c-pdf", ""},
                         {"in-archive", "c-raw", "no-archive"},
                         {"in-kept", "c-raw", ""}});
  }

  // Installs with the given channels, written to the channel file as they are (no check of the
  // window or the shell stands between).
  void Install(const std::string& cupsServer, const std::vector<ChannelSetup>& specs) {
    const passwd* account = getpwnam(account_.c_str());
    ASSERT_NE(account, nullptr);
    uid_ = account->pw_uid;
    gid_ = account->pw_gid;
    // The folders above the installed one must let the account through.
    for (fs::path p = folder_.Path(); p != p.root_path(); p = p.parent_path())
      fs::permissions(p, fs::perms::others_exec | fs::perms::group_exec, fs::perm_options::add);
    CopyProgramInto(folder_.Path());
    fs::copy_file(PDFHANDLER_BIN, folder_ / "pdfhandler.bin");
    for (const char* sub : {"Temp", "staging", "archived"}) fs::create_directory(folder_ / sub);
    std::vector<PrintChannel> channels;
    for (const ChannelSetup& setup : specs) {
      fs::create_directory(folder_ / setup.folder);
      const std::string archive =
          setup.archive.empty() ? std::string() : (folder_ / setup.archive).string();
      if (!archive.empty()) archives_[setup.folder] = archive;
      channels.push_back(Channel(setup.folder, setup.queue, archive));
      channels.back().PdfViaBitmap = setup.pdfViaBitmap ? 1 : 0;
    }

    C_Kernel kernel(folder_.AppDirectory());
    kernel.ReplaceChannels(channels);
    SettingsValues settings;
    settings.LogFilename = true;
    // Passes run whatever the machine's load (the limit is never reached): the campaign must not
    // depend on what else runs on the machine.
    settings.MaxCPUload = 101;
    ASSERT_TRUE(kernel.WriteSettingsFile(settings));
    ASSERT_TRUE(kernel.WriteChannelFile(false));
    ASSERT_EQ(0, RunTool({"chown", "-R", std::to_string(uid_) + ":" + std::to_string(gid_),
                          folder_.Path().string()}));

    service_.Log = nullptr;
    service_.ServiceExePath = (folder_ / "spoolwatcher").string();
    // The unit runs under the account, which owns the folder (root's service would not run a
    // program from a folder another user could change).
    service_.ServiceAccount = AccountFromSetupField(account_);
    ASSERT_FALSE(service_.ServiceInstalled) << "a unit was left behind";
    ASSERT_TRUE(service_.Install()) << service_.LastErrorText;
    fs::create_directory(kDropIn);
    WriteFileBytes(kDropIn / "campaign.conf", "[Service]\nEnvironment=CUPS_SERVER=" + cupsServer +
                                                  "\nUser=" + account_ + "\n");
    ASSERT_EQ(0, RunTool({"systemctl", "daemon-reload"}));
    installed_ = true;
  }

  void Remove() {
    if (!installed_) return;
    RunTool({"systemctl", "stop", kUnit});
    fs::remove_all(kDropIn);
    service_.Remove();
    RunTool({"systemctl", "daemon-reload"});
    installed_ = false;
  }

  // Starts the service and waits until it runs; the PID it runs under is remembered, so that a
  // process that went away by itself shows as a crash.
  bool Start() {
    RunTool({"systemctl", "reset-failed", kUnit});
    if (RunTool({"systemctl", "start", kUnit}) != 0) return false;
    pid_ = MainPid();
    return pid_ != "0" && !pid_.empty();
  }

  // The process is still the one started last; otherwise it crashed (and is started again).
  void CheckAlive() {
    const std::string state = UnitActiveState(kUnit);
    if (state == "active" && MainPid() == pid_) return;
    ++counts_.crashes;
    std::printf("campaign: the service went away by itself (state %s)\n", state.c_str());
    Start();
  }

  void KillAndRestart() {
    CheckAlive();
    const pid_t pid = static_cast<pid_t>(std::stoi(pid_));
    ASSERT_EQ(0, kill(pid, SIGKILL));
    ++counts_.kills;
    ASSERT_TRUE(WaitUntil([&] { return UnitActiveState(kUnit) != "active"; }, 10s));
    ASSERT_TRUE(Start());
  }

  bool Stop() { return RunTool({"systemctl", "stop", kUnit}) == 0; }

  // --- the spooler -------------------------------------------------------------------------------
  // The campaign's three queues made, then the program installed against the spooler.
  // The namespace's CUPS daemon with the campaign's three queues; its address, empty (with a
  // failure) when it cannot be had. The seed is printed first, to repeat the run.
  std::string OpenSpooler() {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    std::printf("campaign: seed %u\n", Seed());
    std::string why;
    const std::string server = testspooler::Use(&why);
    EXPECT_FALSE(server.empty()) << why;
    for (const char* q : {"c-raw", "c-picture", "c-pdf"}) AddQueue(q);
    return ::testing::Test::HasFatalFailure() ? std::string() : server;
  }

  void AddQueue(const std::string& name) {
    ASSERT_TRUE(testspooler::RunTool(
        "lpadmin -p " + name + " -E -v capture:" + testspooler::CaptureFolder(name).string()));
  }

  // --- files ------------------------------------------------------------------------------------
  // A file of the kind with content of its own, put into the folder whole (written beside it,
  // then renamed in) and owned by the service's account.
  // A name, when given, replaces the made one (its content stays the input's own).
  const Input& Drop(Kind kind, const std::string& folder, std::size_t size = 0,
                    const std::string& name = "") {
    const int id = static_cast<int>(inputs_.size());
    Input in;
    in.kind = kind;
    in.folder = folder_ / folder;
    if (const auto archive = archives_.find(folder); archive != archives_.end())
      in.archive = archive->second;
    const std::string stem = "f" + std::to_string(id);
    switch (kind) {
      case Kind::Raw: {
        in.name = stem + ".prn";
        in.bytes = "\x1b%-12345X@PJL JOB " + stem + "\r\n";
        const std::size_t n = size ? size : static_cast<std::size_t>(Random(100, 3000));
        while (in.bytes.size() < n) in.bytes += static_cast<char>(Random(0, 255));
        break;
      }
      case Kind::Picture: {
        in.name = stem + ".jpg";
        const int seed = id;
        in.bytes = fixtures::JpegBytes(fixtures::MakePicture(48, 32, [seed](int x, int y) {
          return static_cast<uint32_t>((x * 5 + seed * 37) % 256) << 16 |
                 static_cast<uint32_t>((y * 7 + seed * 11) % 256) << 8 |
                 static_cast<uint32_t>((x * y + seed) % 256);
        }));
        break;
      }
      case Kind::Pdf: {
        in.name = stem + ".pdf";
        const std::string content = "% " + stem + "\n0 0 1 rg 50 50 100 100 re f\n";
        in.bytes = PdfFromObjects(
            {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
             "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R >>",
             "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content +
                 "endstream"});
        break;
      }
    }
    if (!name.empty()) in.name = name;
    const fs::path staged = folder_ / "staging" / in.name;
    WriteFileBytes(staged, in.bytes);
    EXPECT_EQ(0, chown(staged.c_str(), uid_, gid_));
    fs::rename(staged, in.folder / in.name);
    inputs_.push_back(std::move(in));
    return inputs_.back();
  }

  // Replaces a dropped raw file under its name with content of its own: a new file renamed onto
  // it, or the file rewritten in place. The old content counts no more (whether it printed is up
  // to the moment); the new one must not be lost.
  const Input& Replace(std::size_t index, bool inPlace) {
    Input in = inputs_[index];
    inputs_[index].superseded = true;
    const std::string stem = "f" + std::to_string(inputs_.size());
    const std::size_t size = in.bytes.size();
    in.bytes = "\x1b%-12345X@PJL JOB " + stem + "\r\n";
    while (in.bytes.size() < size) in.bytes += static_cast<char>(Random(0, 255));
    const fs::path target = in.folder / in.name;
    if (inPlace) {
      std::ofstream(target, std::ios::binary | std::ios::trunc) << in.bytes;
      // Gone meanwhile, the file was made again, by root: it must stay the account's.
      EXPECT_EQ(0, chown(target.c_str(), uid_, gid_));
    } else {
      const fs::path staged = folder_ / "staging" / in.name;
      WriteFileBytes(staged, in.bytes);
      EXPECT_EQ(0, chown(staged.c_str(), uid_, gid_));
      fs::rename(staged, target);
    }
    inputs_.push_back(std::move(in));
    return inputs_.back();
  }

  // A folder of the installed one, owned by the service's account.
  void MakeFolder(const std::string& name) {
    fs::create_directories(folder_ / name);
    EXPECT_EQ(0, chown((folder_ / name).c_str(), uid_, gid_));
  }

  const Input& DropAny() {
    static const char* const folders[] = {"in-raw", "in-picture", "in-pdf"};
    const int k = Random(0, 2);
    return Drop(static_cast<Kind>(k), folders[k]);
  }

  // What is still waiting and what the program said last, for a failure message.
  std::string Waiting() const {
    std::string text = "waiting:";
    for (const auto& folder : fs::directory_iterator(folder_.Path())) {
      const std::string sub = folder.path().filename().string();
      if (sub.rfind("in-", 0) != 0 || !folder.is_directory()) continue;
      for (const auto& entry : fs::directory_iterator(folder.path()))
        text += " " + sub + "/" + entry.path().filename().string();
    }
    const std::vector<std::string> lines = LogLines(folder_ / "Spoolwatcher.log");
    text += "\nlast log lines:";
    for (std::size_t i = lines.size() > 25 ? lines.size() - 25 : 0; i < lines.size(); ++i)
      text += "\n  " + lines[i];
    return text;
  }

  bool FoldersEmpty() const {
    for (const char* sub : {"in-raw", "in-picture", "in-pdf"})
      if (!fs::is_empty(folder_ / sub)) return false;
    return true;
  }

  // How often each input reached its printer.
  std::vector<int> Captures() const {
    std::map<std::string, std::vector<testspooler::CapturedJob>> jobs;
    for (const char* q : {"c-raw", "c-picture", "c-pdf"}) jobs[q] = testspooler::CapturedJobs(q);
    std::vector<int> counts(inputs_.size(), 0);
    for (std::size_t i = 0; i < inputs_.size(); ++i) {
      const Input& in = inputs_[i];
      const char* queue = in.kind == Kind::Picture ? "c-picture"
                          : in.kind == Kind::Pdf   ? "c-pdf"
                                                   : "c-raw";
      for (const testspooler::CapturedJob& job : jobs[queue]) {
        // A picture travels inside the page's PDF, its JPEG data embedded unchanged.
        if (in.kind == Kind::Picture ? job.data.find(in.bytes) != std::string::npos
                                     : job.data == in.bytes)
          ++counts[i];
      }
    }
    return counts;
  }

  int CapturesOf(const Input& in) const {
    const std::vector<int> all = Captures();
    return all[static_cast<std::size_t>(&in - inputs_.data())];
  }

  // Lost: neither in its folder, nor printed at least once and then gone or archived intact, nor
  // kept intact in "Failed" (a job CUPS did not complete, named in the log).
  int Lost() const {
    const std::vector<int> printed = Captures();
    int lost = 0;
    for (std::size_t i = 0; i < inputs_.size(); ++i) {
      const Input& in = inputs_[i];
      if (in.superseded || fs::exists(in.folder / in.name)) continue;
      if (KeptIntactIn(in, folder_ / "Failed")) continue;
      const bool archivedIntact = !in.archive.empty() && KeptIntactIn(in, in.archive);
      if (printed[i] >= 1 && (in.archive.empty() || archivedIntact)) continue;
      ++lost;
      std::printf("campaign: lost %s (printed %d times)\n", in.name.c_str(), printed[i]);
    }
    return lost;
  }

  // The file's bytes lie in the folder under its name, or under its name after a time stamp.
  static bool KeptIntactIn(const Input& in, const fs::path& folder) {
    if (!fs::is_directory(folder)) return false;
    for (const auto& entry : fs::directory_iterator(folder)) {
      const std::string n = entry.path().filename().string();
      if ((n == in.name || (n.size() > in.name.size() &&
                            n.compare(n.size() - in.name.size(), in.name.size(), in.name) == 0 &&
                            n[n.size() - in.name.size() - 1] == ' ')) &&
          ReadFileBytes(entry.path()) == in.bytes)
        return true;
      // A stamped name too long for the file system keeps the stamp and the extension.
      if (n.size() == 255 && n[17] == ' ' &&
          n.compare(n.size() - 4, 4, in.name, in.name.size() - 4, 4) == 0 &&
          in.name.size() + 18 > 255 && ReadFileBytes(entry.path()) == in.bytes)
        return true;
    }
    return false;
  }

  // The account the service runs under; set before Install.
  std::string account_ = "nobody";
  TempDir folder_;
  C_KNTService service_{"Spoolwatcher", nullptr, nullptr, true};
  std::vector<Input> inputs_;
  Counts counts_;

 private:
  PrintChannel Channel(const std::string& folder, const std::string& queue,
                       const std::string& archive = "") {
    PrintChannel c = ScannedChannel((folder_ / folder).string(), queue);
    c.PrinterDpiX.Set(300);
    c.PrinterDpiY.Set(300);
    c.PageWidthMm.Set(210);
    c.PageHeightMm.Set(297);
    if (!archive.empty()) {
      c.MoveAfterPrint = 1;
      c.DeleteAfterPrint = 0;
      c.ArchiveFolder.Set(platform::Utf8ToUtf16(archive));
    }
    return c;
  }

  std::mt19937 rng_;
  std::map<std::string, fs::path> archives_;  // input folder -> archive folder
  uid_t uid_ = 0;
  gid_t gid_ = 0;
  std::string pid_;
  bool installed_ = false;
};

}  // namespace campaign
