#pragma once
// The print kernel: the program-wide state and the operations of the print server. One instance
// per process, created by the entry; tests create as many as they like on temporary folders.
// Each concern's operations are implemented in a source file of their own.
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

#include "kernel/ChannelPrinterCheck.h"
#include "kernel/FileErrorMemory.h"
#include "kernel/HeldPrintFile.h"
#include "kernel/LegacyChannel.h"
#include "kernel/PrintChannel.h"
#include "kernel/PrintChannelTable.h"
#include "kernel/SettingsValues.h"
#include "platform/FolderRights.h"
#include "platform/SystemInfo.h"

class ConversionProgress;
class C_KLog;
class C_KNTService;
class HeldCopies;
class QuickPDFDLL0815;
class WindowLink;
namespace platform {
class FolderChanges;
class Spooler;
class Bitmap;
class CanvasPrinter;
class ImageReader;
}  // namespace platform

// The message sink: a text and replaceLast (0: a new line; non-zero: replaces the view's last
// line).
using LogCallbackFn = std::function<void(const std::u16string& text, int32_t replaceLast)>;

class C_Kernel {
 public:
  // The application directory as 8-bit text; empty takes the current directory.
  explicit C_Kernel(const std::string& appDirectory);
  ~C_Kernel();
  C_Kernel(const C_Kernel&) = delete;
  C_Kernel& operator=(const C_Kernel&) = delete;

  // Sends a message through LogCallback when one is installed.
  void Report(const std::u16string& text, int32_t replaceLast = 0) const;
  void Report(const char* text, int32_t replaceLast = 0) const;

  // --- Message pump (MessagePump.cpp) ---
  void PumpMessages();
  void PumpedSleep(int milliseconds);

  // --- Settings file and channel file (SettingsFile.cpp, ChannelFile.cpp) ---
  // 0: settings file not read, 1: read, 2: the channel file was converted.
  int32_t ReadSettings(bool onlyIfChanged);
  // Gives the log its line limit from the settings file, quietly; the entry calls it before the
  // first line, which would otherwise cut a longer log at the default limit.
  void ReadLogLimit();
  // Both files from the setup window's values (the window's SaveSettings): 0 when AppDirectory
  // is empty (nothing written), else 1. Sets DebugMode from the values.
  int32_t SaveSettingsFiles(const SettingsValues& values, bool appendChannel);
  // Each file on its own; false (with an "ERROR" line) when it could not be written, in which
  // case the previous file is left as it was.
  bool WriteSettingsFile(const SettingsValues& values);
  // The values the settings file holds now, as the writer takes them: each key's default where
  // the file (or the key) is missing; DebugMode too, which ReadSettings leaves alone.
  SettingsValues ReadSettingsValues() const;
  bool WriteChannelFile(bool appendChannel);

  // --- Scanning loop (ScanningLoop.cpp) ---
  void StartScanning();
  void StopScanning();
  int32_t MeasureCpuLoad();
  // Asks the running loop, and a pass or print in progress, to end at its next test.
  void RequestStop();
  bool StopRequested() const { return stopRequested_; }
  bool ScanningActive() const { return scanningActive_; }
  // Scans one channel's folder as a test run with the scanning state set around the pass;
  // stateChanged (may be empty) runs once the state is set and once it is cleared again.
  void ScanChannelForTest(int32_t index, const std::function<void()>& stateChanged);

  // --- Channel folder scan (FolderScan.cpp) ---
  void ScanChannelFolder(int32_t index, bool testRun);

  // --- Job processing (PrintJob.cpp) ---
  bool ProcessPrintJob(const std::u16string& filePath, const std::u16string& printerName,
                       const std::u16string& fileName, bool testRun);
  // The jobs' work folder, the application directory's "Temp", created when it is missing; false
  // (with an "ERROR" line) when it cannot be created (printing/TempFolder.cpp).
  bool EnsureTempFolder();
  // Why printed files could not be moved into this archive folder from this input folder (it is
  // missing, no folder, not writable, the input folder or inside it); empty when they can. The
  // channel tab's save and the shell interface warn with it (printing/AfterPrintCheck.cpp).
  std::u16string ArchiveFolderProblem(const std::u16string& archiveFolder,
                                      const std::u16string& inputFolder) const;
  // The warning a channel's save shows when the channel archives printed files into a folder
  // that cannot take them; empty when it deletes them or the folder can take them.
  std::u16string ArchiveWarning(const PrintChannel& channel) const;
  // A printed file that could not be archived or deleted, remembered as it was taken so that it
  // is not printed again while it stays unchanged (printing/PrintedFileMemory.cpp).
  void RememberPrintedFile(const std::u16string& path, const platform::FileIdentity& taken);
  // True when the file is such a remembered file, unchanged; a changed one is forgotten.
  bool IsPrintedFileUnchanged(const std::u16string& path);
  // Reads the remembered files kept in the application directory (scanning start; else at first
  // use), dropping those gone or changed since.
  void LoadPrintedFileMemory();

  // --- Raw printing (RawPrinter.cpp); paths of the print paths are 8-bit ---
  bool PrintRawFile(const std::string& filePath, const std::u16string& printerName,
                    const std::u16string& documentName);

  // --- Printer driver settings (DriverSettings.cpp) ---
  bool ActivateChannel(int32_t index);
  bool RestoreDriverSettings();
  bool ConvertLegacyDriverSettings(int32_t index);

  // --- Bitmap printing (BitmapPrinter.cpp) ---
  bool PrintBitmapFile(const std::string& filePath, int32_t copies,
                       const std::u16string& documentName);
  // The same for a TIFF the HQ engine is still writing: each page is awaited in `growing` before
  // it is read (printing/ConversionProgress.h); ConversionFailed when it never comes.
  bool PrintBitmapFile(const std::string& filePath, int32_t copies,
                       const std::u16string& documentName, ConversionProgress* growing);
  void LoadWatermark();
  // Lays out and draws one page of the job's picture (begins the document at the first page).
  void PrintBitmapPage(const platform::Bitmap& bitmap, int32_t resolutionX, int32_t resolutionY,
                       const std::u16string& documentName);
  // Ends the document the pages were drawn on; its job is one of the job's documents.
  void EndBitmapDocument();

  // --- PDF printing (PdfPrinter.cpp) ---
  void InitPdfModule();
  void ShutdownPdfModule();
  bool PrintPdfFile(const std::u16string& filePath, const std::u16string& printerName,
                    const std::u16string& documentName);

  // --- Confirmed printing (ConfirmedPrinting.cpp) ---
  // Asks the spooler once for the jobs of all held copies; a copy whose jobs completed is
  // removed, one whose job failed goes to "Failed" with an "ERROR" line. Called by every pass.
  void FollowHeldJobs();
  // The printed files held on disk until their jobs complete (read from the application
  // directory, so that any process may ask, also beside a running scanner).
  std::vector<HeldPrintFile> HeldPrintFiles() const;
  // The files in the application directory's "Failed" folder (UTF-8 paths), sorted.
  std::vector<std::string> FailedPrintFiles() const;

  // --- System check (SystemCheck.cpp) ---
  void RunSystemCheck();
  // 0: the folder does not exist, 1: no file can be created in it, 2: full access.
  int32_t CheckFolderAccess(const std::u16string& folder);
  void CheckPrinterAccess(const std::u16string& printerName);

  // --- The channel tab's checks and test printouts (ChannelChecks.cpp) ---
  // The three printer tests of the channel tab; an empty name tests nothing. A printer found
  // under exactly its name becomes the current printer of the bitmap path's printer object.
  ChannelPrinterCheck TestChannelPrinter(const std::u16string& printerName);
  // True when the folder holds no entry at all (hidden files and folders count); a folder that
  // cannot be listed counts as empty.
  bool IsFolderEmpty(const std::u16string& folder);
  // Copies the application directory's test file (a bare file name) into the folder, replacing a
  // file of that name; false when the test file is missing or the copy failed.
  // Creates the application directory's Temp when it is missing. The placed file is the only
  // one a failed test run may delete (TestFilePlaced).
  bool PlaceTestFile(const std::u16string& fileName, const std::u16string& folder);
  // The installed printers' names, sorted; empty when there is no spooler or it cannot be asked.
  std::vector<std::string> PrinterNames();
  // The system's default printer; empty when there is none or it cannot be asked.
  std::string DefaultPrinterName();

  // --- Channel table edits (config/ChannelEdits.cpp); the channel file is written apart ---
  // Replaces channel index by record; false, changing nothing, when index is no channel.
  bool OverwriteChannel(int32_t index, const PrintChannel& record);
  // Puts record into the spare place after the last channel and returns that index. Writing the
  // channel file with appendChannel then counts it as a channel.
  int32_t PlaceNewChannel(const PrintChannel& record);
  // Removes channel index: the later channels move down by one and ChannelCount drops by one;
  // false, changing nothing, when index is no channel.
  bool DeleteChannel(int32_t index);

  // --- Fields, in the order of the kernel's data model ---
  std::string AppDirectory;  // 8-bit, always ending with "/" once set
  // Why AppDirectory stayed empty when the current directory could not serve; the start-up lines
  // and every settings read report it.
  std::u16string AppDirectoryError;
  static constexpr std::size_t kMaxCurrentDirectoryChars = 1000;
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
  int32_t MaxCPUload = 100;
  int32_t LastCpuLoad = 0;
  bool JobFailed = false;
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
  std::array<uint8_t, PrintChannel::kDriverSettingsCapacity> SavedDriverSettings{};
  // Work area of the version-401 driver settings conversion.
  std::string ConvertSavedPrinter;
  int32_t ConvertSavedSize = 0;
  std::array<uint8_t, PrintChannel::kDriverSettingsCapacity> ConvertSavedSettings{};
  PrintChannelTable ChannelTable;
  // The old records of a version-401 channel file, read with it (ChannelFile.cpp).
  LegacyChannelTable OldChannelTable;
  LogCallbackFn LogCallback;

  // --- Program-wide flags and values ---
  // The test file the last test printout placed, as it was placed.
  std::optional<platform::FileIdentity> TestFilePlaced;
  bool FolderScanIdle = true;
  bool ServiceSetupMode = false;
  int32_t IniFileAge = 0;
  int32_t ChannelFileAge = 0;
  // The errors last logged for files that stay in their folders (PrintJob.cpp).
  FileErrorMemory FileErrors;
  // The last read found the channel file damaged and could not copy it aside: writing it would
  // lose what it holds, so it is not written until a read finds it whole (or gone).
  bool ChannelFileUnkept = false;
  // The system times of the previous load measurement (zero before the first).
  platform::SystemTimes PreviousSystemTimes;
  platform::SystemTimesReader SystemTimesSource;

  // The channel folders' changes while scanning runs, so that a folder that has not changed since
  // its last listing is not listed again (FolderScan.cpp); made at the start of scanning.
  std::unique_ptr<platform::FolderChanges> FolderChanges;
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

  // --- Collaborators handed in by the entry (none in a bare kernel) ---
  C_KLog* Log = nullptr;
  C_KNTService* Service = nullptr;
  WindowLink* Window = nullptr;

  // True while the process runs as, or for, the service manager.
  bool InServiceContext() const;

  // Whether scanning is to stop: StopRequested, set also when the service manager's stop request
  // has arrived (scanning/ScanningLoop.cpp). Asked between files and between after-print
  // attempts, never inside a print, so a stop never cuts a job in half.
  bool StopSeen();

 private:
  std::string PrintedFileMemoryPath() const;
  void SavePrintedFileMemory();
  std::map<std::u16string, platform::FileIdentity> printedFilesLeftBehind_;
  bool printedFilesLoaded_ = false;
  // The scanning state changes only through StartScanning, StopScanning, StopSeen, RequestStop
  // and ScanChannelForTest.
  bool stopRequested_ = false;
  bool scanningActive_ = false;
};
