#pragma once
// The print kernel: the program-wide state and the operations of the print server. One instance
// per process, created by the entry; tests create as many as they like on temporary folders.
// Each concern's operations are implemented in a source file of their own.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kernel/ChannelPrinterCheck.h"
#include "kernel/ChannelState.h"
#include "kernel/JobOutcome.h"
#include "kernel/PrintChannel.h"
#include "kernel/PrintChannelTable.h"
#include "kernel/SettingsValues.h"

class ConversionProgress;
class C_KLog;
class C_Kernel;
class ServiceLink;
class WindowLink;
struct KernelState;
namespace platform {
class Spooler;
class Bitmap;
class CanvasPrinter;
class ImageReader;
struct FileIdentity;
class Path;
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

  // --- Edits of the files by the window and the shell (config/ChannelFileEdits.cpp,
  // config/SettingsFileEdits.cpp) ---
  // Each takes the application directory's edit lock, reads the file again when another program
  // changed it since this kernel last read or wrote it, applies its one change to what the file
  // holds now and writes it: no writer puts back a table or values read before another one's
  // change. A refused change or a failed write leaves the file, and the table, as the file holds
  // them, with an "ERROR" line.
  // Adds a channel after the last one; its index, -1 when it was not saved.
  int32_t AddChannelToFile(const PrintChannel& record);
  // Replaces the channel that held `was` when it was read (at index, else wherever it is now);
  // its index, -1 when no channel holds `was` any more or nothing was saved.
  int32_t OverwriteChannelInFile(int32_t index, const PrintChannel& was,
                                 const PrintChannel& record);
  // Deletes the channel that holds `was` (at index, else wherever it is now); the index it had, -1
  // when none holds it any more or nothing was saved.
  int32_t DeleteChannelFromFile(int32_t index, const PrintChannel& was);
  // Writes back a channel file that the last read converted from the old format, unless another
  // writer has done so meanwhile.
  bool SaveConvertedChannelFile();
  // Writes the settings in which `values` differ from `base` (what the writer started from) into
  // the settings file as it is now, every key in the file's order; the values the file then holds,
  // nothing when it could not be written.
  std::optional<SettingsValues> UpdateSettingsFile(const SettingsValues& base,
                                                   const SettingsValues& values);
  // The file was written, replaced or removed since this kernel last read or wrote it.
  bool ChannelFileChanged() const;
  bool SettingsFileChanged() const;
  // Reads the channel file again, whatever its age.
  void ReloadChannelFile();
  // Reads the settings file again when it changed (as ReadSettings takes it); true when it did.
  bool FollowSettingsFile();

  // --- Scanning loop (ScanningLoop.cpp) ---
  // Scanning starts only when no other process scans the channels of this application directory
  // (the service, a window or a foreground instance); else an "ERROR" line says why and nothing
  // runs.
  void StartScanning();
  void StopScanning();
  // Another process scans the channels of this application directory now.
  bool ScannedElsewhere() const;
  int32_t MeasureCpuLoad();
  // Asks the running loop, and a pass or print in progress, to end at its next test.
  void RequestStop();
  bool StopRequested() const;
  bool ScanningActive() const;
  // Scans one channel's folder as a test run with the scanning state set around the pass;
  // stateChanged (may be empty) runs once the state is set and once it is cleared again.
  void ScanChannelForTest(int32_t index, const std::function<void()>& stateChanged);

  // --- Each channel's state at a glance (scanning/ChannelStates.cpp) ---
  // Read from the folders as they are now (files waiting, copies held, files in "Failed") and
  // from what this process saw (last printed, last error; unknown while another process scans).
  // Index ChannelCount and beyond, or below 0, is no channel: its state tells only what all
  // channels share ("Failed", whether another process scans), nothing waits and nothing is held.
  ChannelState StateOfChannel(int32_t index) const;
  // The same for every channel, in the table's order, reading the shared folders once.
  std::vector<ChannelState> ChannelStates() const;

  // --- Channel folder scan (FolderScan.cpp) ---
  void ScanChannelFolder(int32_t index, bool testRun);

  // --- Job processing (PrintJob.cpp) ---
  // filePath as the system gives it; fileName as the log shows it.
  bool ProcessPrintJob(const platform::Path& filePath, const std::u16string& printerName,
                       const std::u16string& fileName, bool testRun);
  // The jobs' work folder, the application directory's "Temp", created when it is missing; false
  // (with an "ERROR" line) when it cannot be created (printing/TempFolder.cpp).
  bool EnsureTempFolder();
  // Why printed files could not be moved into this archive folder from this input folder (it is
  // missing, no folder, not writable, the input folder or inside it, or any channel's input
  // folder or inside it); empty when they can. The channel tab's save and the shell interface
  // warn with it (printing/AfterPrintCheck.cpp).
  std::u16string ArchiveFolderProblem(const std::u16string& archiveFolder,
                                      const std::u16string& inputFolder) const;
  // The warning a channel's save shows when the channel archives printed files into a folder
  // that cannot take them; empty when it deletes them or the folder can take them.
  std::u16string ArchiveWarning(const PrintChannel& channel) const;
  // The warning a channel's save shows, and activation logs once, when the channel at `index` is
  // active and another active channel takes files from the same input folder; empty when none
  // does (checks/ChannelChecks.cpp).
  std::u16string SharedInputWarning(int32_t index) const;
  // True when the file is such a remembered file, unchanged; a changed one is forgotten.
  bool IsPrintedFileUnchanged(const platform::Path& path);
  // Reads the remembered files kept in the application directory (scanning start; else at first
  // use), dropping those gone or changed since.
  void LoadPrintedFileMemory();

  // --- Raw printing (RawPrinter.cpp) ---
  // The print paths return what became of the job; ProcessPrintJob makes it the job state. A
  // picture or document that cannot be decoded throws, which is the file's failure too.
  JobOutcome PrintRawFile(const platform::Path& filePath, const std::u16string& printerName,
                          const std::u16string& documentName);

  // --- Printer driver settings (DriverSettings.cpp) ---
  bool ActivateChannel(int32_t index);
  bool RestoreDriverSettings();
  bool ConvertLegacyDriverSettings(int32_t index);

  // --- Bitmap printing (BitmapPrinter.cpp) ---
  JobOutcome PrintBitmapFile(const platform::Path& filePath, int32_t copies,
                             const std::u16string& documentName);
  // The same for a TIFF the HQ engine is still writing: each page is awaited in `growing` before
  // it is read (printing/ConversionProgress.h); a failure when it never comes.
  JobOutcome PrintBitmapFile(const platform::Path& filePath, int32_t copies,
                             const std::u16string& documentName, ConversionProgress* growing);
  void LoadWatermark();
  // Lays out and draws one page of the job's picture (begins the document at the first page).
  JobOutcome PrintBitmapPage(const platform::Bitmap& bitmap, int32_t resolutionX,
                             int32_t resolutionY, const std::u16string& documentName);
  // Ends the document the pages were drawn on; its job is one of the job's documents.
  JobOutcome EndBitmapDocument(const std::u16string& documentName);

  // --- PDF printing (PdfPrinter.cpp) ---
  void InitPdfModule();
  void ShutdownPdfModule();
  JobOutcome PrintPdfFile(const platform::Path& filePath, const std::u16string& printerName,
                          const std::u16string& documentName);

  // --- Confirmed printing (ConfirmedPrinting.cpp) ---
  // Asks the spooler once for the jobs of all held copies; a copy whose jobs completed is
  // removed, one whose job failed goes to "Failed" with an "ERROR" line.
  void FollowHeldJobs();
  // The same when the last look is a few seconds ago (reading the held copies first when none
  // were read yet): at every pass, between the files of a pass, and from the window while
  // scanning is not running, so that jobs are followed before the spooler forgets them.
  void FollowHeldJobsWhenDue();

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

  // --- What others read: the kernel's state under its own names ---
  const std::string& AppDirectory() const;  // 8-bit, always ending with "/" once set
  // Why AppDirectory stayed empty when the current directory could not serve; the start-up lines
  // and every settings read report it.
  const std::u16string& AppDirectoryError() const;
  static constexpr std::size_t kMaxCurrentDirectoryChars = 1000;
  const std::u16string& DefaultFileFolder() const;
  int32_t ChannelCount() const;
  // Record index of the table, bounds-checked (index ChannelCount is the spare place after the
  // last channel).
  const PrintChannel& Channel(int32_t index) const;
  const PrintChannelTable& ChannelTable() const;
  // The channel of the job in progress, or of the last one.
  const PrintChannel& CurrentChannel() const;
  // The job state: its message, whether it failed, the copies still to print, its page.
  const std::u16string& JobMessage() const;
  bool JobFailed() const;
  int32_t JobCopies() const;
  int32_t JobPage() const;
  int32_t JobPageCount() const;
  int32_t MaxCPUload() const;
  int32_t LastCpuLoad() const;
  bool UseHQengine() const;
  bool LogDate() const;
  bool LogTime() const;
  bool LogFilename() const;
  bool LogPrinter() const;
  bool StartMinimized() const;
  bool StartUpCheck() const;
  bool DebugMode() const;
  bool FolderScanIdle() const;
  bool ServiceSetupMode() const;
  // The settings the kernel runs with, as the settings file's writer takes them (MaxLogSize is
  // the log's when there is one).
  SettingsValues Settings() const;

  // --- What others change: operations that keep the state whole ---
  // Takes the values as a read of the settings file takes them (the log's limit too).
  void ApplySettings(const SettingsValues& values);
  // Replaces the channel table by these channels; ChannelCount becomes their number.
  void ReplaceChannels(const std::vector<PrintChannel>& channels);
  void SetServiceSetupMode(bool on);
  void SetDebugMode(bool on);
  void SetLogCallback(LogCallbackFn callback);
  // The printer spooler the kernel prints through: the system's unless replaced (tests).
  platform::Spooler* PrintSpooler() const;
  void UseSpooler(std::unique_ptr<platform::Spooler> spooler);
  // The bitmap path's printer object and image reader.
  platform::CanvasPrinter& Printer() const;
  platform::ImageReader& ImageReader() const;

  // --- Collaborators handed in by the entry (none in a bare kernel); null detaches ---
  C_KLog* Log() const;
  void AttachLog(C_KLog* log);
  ServiceLink* Service() const;
  void AttachService(ServiceLink* service);
  WindowLink* Window() const;
  void AttachWindow(WindowLink* window);
  // The watermark picture the bitmap path loads into (the entry's).
  void AttachWatermarkBitmap(platform::Bitmap* bitmap);

  // True while the process runs as, or for, the service manager.
  bool InServiceContext() const;

  // Whether scanning is to stop: StopRequested, set also when the service manager's stop request
  // has arrived (scanning/ScanningLoop.cpp). Asked between files and between after-print
  // attempts, never inside a print, so a stop never cuts a job in half.
  bool StopSeen();

  // A printed file that could not be archived or deleted, remembered as it was taken so that it
  // is not printed again while it stays unchanged (printing/PrintedFileMemory.cpp).
  void RememberPrintedFile(const platform::Path& path, const platform::FileIdentity& taken);

 private:
  friend KernelState& StateOf(C_Kernel& kernel);
  friend const KernelState& StateOf(const C_Kernel& kernel);
  std::string PrintedFileMemoryPath() const;
  void SavePrintedFileMemory();

  // Everything the kernel holds, in one private part (KernelState.h): no other member is added
  // here, so that includers never see, nor recompile for, the kernel's state.
  std::unique_ptr<KernelState> state_;
};
