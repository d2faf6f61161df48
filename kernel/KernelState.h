#pragma once
// The kernel's state, private to the kernel's own sources: the settings it runs with, the channel
// table, the job in progress and its collaborators. Outside the kernel it is read through
// C_Kernel's accessors and changed through its operations; white-box tests reach it through
// StateOf.
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "kernel/FileErrorMemory.h"
#include "kernel/HeldPrintFile.h"
#include "kernel/JobOutcome.h"
#include "kernel/Kernel.h"
#include "kernel/LegacyChannel.h"
#include "kernel/PrintChannelTable.h"
#include "kernel/SettingsValues.h"
#include "platform/Files.h"
#include "platform/FolderRights.h"
#include "platform/Path.h"
#include "platform/SystemInfo.h"
#include "printing/JobFolders.h"
#include "printing/OverLimitDocuments.h"
#include "scanning/ChannelActivity.h"
#include "scanning/LoadPause.h"

class HeldCopies;
class QuickPDFDLL0815;
class ServiceLink;
namespace platform {
class FolderChanges;
class Lock;
class Spooler;
class Bitmap;
class CanvasPrinter;
class ImageReader;
}  // namespace platform

// The steps of a job after which its input file, or its copy, may be replaced: its copy into Temp
// has opened it, the copy is made, the print path has sent it, its copy is held, and its removal is
// about to begin.
enum class JobStep { Copying, Copied, Printed, Held, Removing };

struct KernelState {
  KernelState();
  ~KernelState();
  KernelState(const KernelState&) = delete;
  KernelState& operator=(const KernelState&) = delete;

  // The application directory in both its forms, set together: 8-bit (always ending with "/"
  // once set), and as the system takes it, so that naming its files converts nothing.
  void SetAppDirectory(std::string codePage) {
    AppDirectory = std::move(codePage);
    AppFolderPath = platform::Path::FromCodePage(AppDirectory);
  }
  const platform::Path& AppFolder() const { return AppFolderPath; }
  std::string AppDirectory;
  platform::Path AppFolderPath;
  // Why AppDirectory stayed empty when the current directory could not serve; the start-up lines
  // and every settings read report it.
  std::u16string AppDirectoryError;
  std::u16string CurrentFolder;
  std::u16string DefaultFileFolder;
  std::u16string JobMessage;
  int32_t ChannelCount = 0;
  int32_t JobFileHandle = 0;
  int32_t JobCopies = 0;
  int32_t JobPage = 0;
  int32_t JobPageCount = 0;
  // The spooler's numbers of the documents of this job that it accepted; the print paths add
  // each one. The job's copy is held until they have all completed.
  std::vector<int32_t> JobIds;
  // What tells each of them apart from a later job of the same number (empty where not known).
  std::vector<HeldJobIdentity> JobIdentities;
  // The running job's copy in Temp, open since it was written, and its path: the print paths read
  // it through this descriptor (JobCopyOf), never by its name.
  platform::File JobCopy;
  std::string JobCopyPath;
  int32_t MaxCPUload = 100;
  int32_t MaxPages = SettingsValues::kDefaultMaxPages;
  int32_t MaxDocumentMemory = SettingsValues::kDefaultMaxDocumentMemory;
  int32_t MaxDocumentTime = SettingsValues::kDefaultMaxDocumentTime;
  int32_t LastCpuLoad = 0;
  bool JobFailed = false;
  // Whose failure the last job's was: after a file's own failure the pass goes on to the next
  // file, after the printer's or spooler's it ends.
  JobOutcome::Fault JobFault = JobOutcome::Fault::None;
  // A test's seam: called at each step of a job after which the input file could be replaced
  // behind the job's back, so that a replacement can be tried at every one.
  std::function<void(JobStep)> JobStepHook;
  bool UseHQengine = false;
  bool LogDate = true;
  bool LogTime = false;
  bool LogFilename = false;
  bool LogPrinter = false;
  bool StartMinimized = false;
  bool StartUpCheck = false;
  bool DebugMode = false;
  PrintChannel CurrentChannel = PrintChannel::Zero();
  std::u16string SavedDriverPrinter;
  int32_t SavedDriverSettingsSize = 0;
  // Channels (index, copies asked for) whose copies above PrintChannel::kMaxCopies were already
  // reported: one line each, not one at every pass.
  std::set<std::pair<int32_t, int32_t>> ReportedCopyLimits;
  // Channels whose input folder another active channel shares, already reported: one line each.
  std::set<int32_t> ReportedSharedInputs;
  // Channels that move printed files without an archive folder, already reported: one line each.
  std::set<int32_t> ReportedMissingArchives;
  // Input folders reached through a link another user could have placed, as told (each once).
  std::set<std::string> ReportedForeignLinks;
  // The folders of the pass under way, held open for all its files (ScanChannelFolder); a job
  // started outside a pass opens its own.
  JobFolders* PassFolders = nullptr;
  std::array<uint8_t, PrintChannel::kDriverSettingsCapacity> SavedDriverSettings{};
  // Work area of the version-401 driver settings conversion.
  std::string ConvertSavedPrinter;
  int32_t ConvertSavedSize = 0;
  std::array<uint8_t, PrintChannel::kDriverSettingsCapacity> ConvertSavedSettings{};
  PrintChannelTable ChannelTable;
  // The old records of a version-401 channel file, read with it (ChannelFile.cpp).
  LegacyChannelTable OldChannelTable;
  LogCallbackFn LogCallback;

  // The test file the last test printout placed, as it was placed.
  std::optional<platform::FileIdentity> TestFilePlaced;
  bool FolderScanIdle = true;
  bool ServiceSetupMode = false;
  int32_t IniFileAge = 0;
  int32_t ChannelFileAge = 0;
  // The files' state texts (platform::FileStateText) at this kernel's last read or write of them:
  // finer than the ages, so that another program's write within the same two seconds is seen.
  std::string IniFileState;
  std::string ChannelFileState;
  // The table was converted from the old format and the file still holds that format.
  bool ChannelFileConverted = false;
  // The errors last logged for files that stay in their folders (PrintJob.cpp).
  FileErrorMemory FileErrors;
  // Each channel's last printed file and last error in this process (PrintJob.cpp,
  // FolderScan.cpp, ScanningLoop.cpp).
  ChannelActivity Activity;
  // Documents over a limit, not tried again while unchanged (PrintJob.cpp, FolderScan.cpp).
  OverLimitDocuments OverLimitFiles;
  // The last read found the channel file damaged and could not copy it aside: writing it would
  // lose what it holds, so it is not written until a read finds it whole (or gone).
  bool ChannelFileUnkept = false;
  // The system times of the previous load measurement (zero before the first).
  platform::SystemTimes PreviousSystemTimes;
  platform::SystemTimesReader SystemTimesSource;
  // Whether passes are being held back by MaxCPUload, for the lines that tell it.
  LoadPause CpuPause;

  // The channel folders' changes while scanning runs, so that a folder that has not changed since
  // its last listing is not listed again (FolderScan.cpp); made at the start of scanning.
  std::unique_ptr<platform::FolderChanges> FolderChanges;
  // Held from the start of scanning to its stop, on the application directory's Temp: one
  // scanner per channel file, whether service, window or foreground (ScanningLoop.cpp).
  std::unique_ptr<platform::Lock> ScanningLock;
  // The printer spooler: the system's, created with the kernel; tests may replace it.
  std::unique_ptr<platform::Spooler> PrintSpooler;
  // The SQ PDF engine, from one start of scanning to the next start or the stop (PdfPrinter.cpp).
  std::unique_ptr<QuickPDFDLL0815> PdfLibrary;
  // The printer object of the bitmap path: documents drawn on its canvas go to PrintSpooler.
  std::unique_ptr<platform::CanvasPrinter> Printer;
  // The one image reader, owned here; the watermark picture is the entry's (null without one).
  std::unique_ptr<platform::ImageReader> ImageReader;
  // The copies of printed files held until their jobs complete (printing/HeldCopies.h).
  std::unique_ptr<HeldCopies> Held;
  platform::Bitmap* WatermarkBitmap = nullptr;
  // True from the first drawn page of a bitmap document until it ends.
  bool DocumentOpen = false;

  // Printed files that could not leave their folders, as they were taken (PrintedFileMemory.cpp).
  std::map<std::string, platform::FileIdentity> PrintedFilesLeftBehind;  // by system path
  bool PrintedFilesLoaded = false;
  // The scanning state changes only through StartScanning, StopScanning, StopSeen, RequestStop
  // and ScanChannelForTest.
  bool StopRequested = false;
  bool ScanningActive = false;
  // Files sent to their printers since this start of scanning, and the service status last shown.
  int64_t PrintedCount = 0;
  std::string ShownServiceStatus;

  // --- Collaborators handed in by the entry (none in a bare kernel) ---
  C_KLog* Log = nullptr;
  ServiceLink* Service = nullptr;
  WindowLink* Window = nullptr;
};

// The kernel's state, for the kernel's own sources and white-box tests.
KernelState& StateOf(C_Kernel& kernel);
const KernelState& StateOf(const C_Kernel& kernel);
