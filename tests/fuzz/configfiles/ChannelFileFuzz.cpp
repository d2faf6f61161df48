// The channel-file reader on arbitrary files: it never reads or writes outside a record, leaves
// the table with room for ChannelCount + 1 records, and what it read writes and reads back alike.
#include <cstring>
#include <filesystem>
#include <random>

#include "FuzzTarget.h"
#include "config/ChannelFile.h"
#include "kernel/Kernel.h"
#include "platform/Files.h"

namespace {

// One folder for the whole run, removed at exit.
struct FuzzFolder {
  std::filesystem::path path;
  FuzzFolder() {
    // A random suffix gives each run its own folder under the system temp directory.
    path = std::filesystem::temp_directory_path() /
           ("spoolwatch-fuzz-" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(path);
  }
  ~FuzzFolder() {
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of the destructor at exit.
    std::filesystem::remove_all(path, ec);
  }
};

const std::string& AppDirectory() {
  // Function-local statics create the folder on the first input and destroy it, removing the
  // folder, when the program ends.
  static FuzzFolder folder;
  static const std::string dir = folder.path.string() + "/";
  return dir;
}

// The channel count is printed with at least four digits, so 2 becomes 0002; snprintf cuts the
// header at 79 characters.
std::string Header(const char* version, int count) {
  char buf[80];
  std::snprintf(buf, sizeof buf,
                "Spoolwatcher Print-Channel-Definitions Version=%s Channels=%4.4d DATA", version,
                count);
  return buf;
}

// The same seed always yields the same bytes, so the seeds below repeat from run to run.
std::string Filled(std::size_t size, uint32_t seed) {
  std::mt19937 rng(seed);
  std::string s(size, '\0');
  for (char& c : s) c = static_cast<char>(rng());
  return s;
}

}  // namespace

std::vector<std::string> FuzzSeeds() {
  std::string legacyRecord = Filled(17724, 2);
  legacyRecord[1336] = 10;  // driver settings present
  legacyRecord[1339] = 0;
  // Two filled records after a header for two, a legacy record, a header promising three records
  // with only 100 bytes behind it, and a header with no records.
  return {
      Header("408", 2) + Filled(2 * 18428, 1),
      Header("401", 1) + legacyRecord,
      Header("408", 3) + Filled(100, 3),
      Header("408", 0),
  };
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string& dir = AppDirectory();
  const std::string path = dir + channelfile::kFileName;
  {
    platform::Result<platform::File> input =
        platform::File::Open(path, platform::File::Mode::WriteTruncateCreate);
    if (!input || !input->Write(data, size)) FuzzFailure("cannot write the input");
  }

  C_Kernel kernel(dir);
  channelfile::Read(kernel, false);
  FuzzCheck(kernel.ChannelCount() >= 0 && kernel.ChannelCount() <= channelfile::kMaxChannels,
            "channel count out of range");
  FuzzCheck(kernel.ChannelTable().Capacity() == static_cast<std::size_t>(kernel.ChannelCount()) + 1,
            "table without its spare record");

  // Small tables only: a header may promise thousands of records.
  if (kernel.ChannelCount() > 64) return 0;
  // The table is written, then read by a fresh kernel; each record must match byte for byte over
  // PrintChannel::kSize.
  FuzzCheck(kernel.WriteChannelFile(false), "cannot write the channel file back");
  C_Kernel reader(dir);
  channelfile::Read(reader, false);
  FuzzCheck(reader.ChannelCount() == kernel.ChannelCount(), "count changed on the way back");
  for (int32_t i = 0; i < kernel.ChannelCount(); ++i) {
    auto index = static_cast<std::size_t>(i);
    FuzzCheck(std::memcmp(reader.ChannelTable()[index].Bytes(),
                          kernel.ChannelTable()[index].Bytes(), PrintChannel::kSize) == 0,
              "a record changed on the way back");
  }
  return 0;
}
