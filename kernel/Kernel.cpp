/*
 * Builds the kernel around a KernelState it owns, and exposes that state through read accessors, a
 * few setters and attach calls for collaborators handed in from outside. The constructor creates
 * the system spooler, the canvas printer, the image reader and the held-copies store, then fixes
 * the application directory from the argument or from the current directory. Logging goes through
 * Report, which forwards to whatever callback was set. StateOf gives the kernel's own sources and
 * tests direct access to the same state.
 */
#include "kernel/Kernel.h"

#include "KernelState.h"
#include "kernel/Log.h"
#include "kernel/ServiceLink.h"
#include "platform/Files.h"
#include "platform/FolderChanges.h"
#include "platform/ImageReader.h"
#include "platform/Lock.h"
#include "platform/PrinterCanvas.h"
#include "platform/Spooler.h"
#include "platform/Text.h"
#include "printing/HeldCopies.h"
#include "printing/QuickPDFDLL0815.h"

KernelState::KernelState() = default;
KernelState::~KernelState() = default;

// Both overloads dereference state_, which the constructor always sets, so the returned reference
// lives as long as the kernel.
KernelState& StateOf(C_Kernel& kernel) {
  return *kernel.state_;
}
const KernelState& StateOf(const C_Kernel& kernel) {
  return *kernel.state_;
}

C_Kernel::C_Kernel(const std::string& appDirectory) : state_(std::make_unique<KernelState>()) {
  KernelState& s = *state_;
  // The spooler is created first because the printer's callback and the printer checks reach it
  // through state_.
  s.PrintSpooler = platform::MakeSystemSpooler();
  // The lambda reads state_->PrintSpooler when it is called, not when it is built, so after
  // UseSpooler swaps the spooler it yields the replacement.
  s.Printer =
      std::make_unique<platform::CanvasPrinter>([this] { return state_->PrintSpooler.get(); });
  s.ImageReader = std::make_unique<platform::ImageReader>();
  // HeldCopies receives the whole kernel while the kernel is still under construction; only state_
  // and the members set above exist at this point.
  s.Held = std::make_unique<HeldCopies>(*this);
  if (!appDirectory.empty()) {
    // An explicit directory is stored as given, without the length check or the appended separator
    // that the current directory gets.
    s.SetAppDirectory(appDirectory);
  } else {
    std::string cwd = platform::Utf8ToCodePage(platform::CurrentDirectory());
    // The current directory with one separator appended: the root gives "//", as the drive root
    // gives a doubled separator; an unknown directory leaves it empty. One longer than the limit
    // is refused rather than cut, which would name another folder.
    if (cwd.size() > kMaxCurrentDirectoryChars) {
      s.AppDirectoryError = u"ERROR The current directory " + platform::CodePageToUtf16(cwd) +
                            u" is longer than 1000 characters and can't be the application "
                            u"directory: start Spoolwatch in a shorter one";
    } else if (!cwd.empty()) {
      s.SetAppDirectory(cwd + "/");
    }
  }
}

C_Kernel::~C_Kernel() = default;

// With no callback set, the text is silently dropped; replaceLast is passed through untouched.
void C_Kernel::Report(const std::u16string& text, int32_t replaceLast) const {
  if (state_->LogCallback) state_->LogCallback(text, replaceLast);
}

void C_Kernel::Report(const char* text, int32_t replaceLast) const {
  // The 8-bit text is taken as UTF-8 and converted before being forwarded to the UTF-16 overload.
  Report(platform::Utf8ToUtf16(text), replaceLast);
}

// True only when a service link is attached and it reports either a running service or a started
// dispatcher; with no link attached this is false.
bool C_Kernel::InServiceContext() const {
  const ServiceLink* service = state_->Service;
  return service != nullptr && (service->ServiceRunning() || service->DispatcherStarted());
}

const std::string& C_Kernel::AppDirectory() const {
  return state_->AppDirectory;
}
const std::u16string& C_Kernel::AppDirectoryError() const {
  return state_->AppDirectoryError;
}
const std::u16string& C_Kernel::DefaultFileFolder() const {
  return state_->DefaultFileFolder;
}
int32_t C_Kernel::ChannelCount() const {
  return state_->ChannelCount;
}
const PrintChannel& C_Kernel::Channel(int32_t index) const {
  // A negative index is out of range too: the table's check sees it as a huge one.
  return state_->ChannelTable[static_cast<std::size_t>(index)];
}
const PrintChannelTable& C_Kernel::ChannelTable() const {
  return state_->ChannelTable;
}
const PrintChannel& C_Kernel::CurrentChannel() const {
  return state_->CurrentChannel;
}
const std::u16string& C_Kernel::JobMessage() const {
  return state_->JobMessage;
}
bool C_Kernel::JobFailed() const {
  return state_->JobFailed;
}
int32_t C_Kernel::JobCopies() const {
  return state_->JobCopies;
}
int32_t C_Kernel::JobPage() const {
  return state_->JobPage;
}
int32_t C_Kernel::JobPageCount() const {
  return state_->JobPageCount;
}
int32_t C_Kernel::MaxCPUload() const {
  return state_->MaxCPUload;
}
int32_t C_Kernel::LastCpuLoad() const {
  return state_->LastCpuLoad;
}
bool C_Kernel::UseHQengine() const {
  return state_->UseHQengine;
}
bool C_Kernel::LogDate() const {
  return state_->LogDate;
}
bool C_Kernel::LogTime() const {
  return state_->LogTime;
}
bool C_Kernel::LogFilename() const {
  return state_->LogFilename;
}
bool C_Kernel::LogPrinter() const {
  return state_->LogPrinter;
}
bool C_Kernel::StartMinimized() const {
  return state_->StartMinimized;
}
bool C_Kernel::StartUpCheck() const {
  return state_->StartUpCheck;
}
bool C_Kernel::DebugMode() const {
  return state_->DebugMode;
}
bool C_Kernel::FolderScanIdle() const {
  return state_->FolderScanIdle;
}
bool C_Kernel::ServiceSetupMode() const {
  return state_->ServiceSetupMode;
}
bool C_Kernel::StopRequested() const {
  return state_->StopRequested;
}
bool C_Kernel::ScanningActive() const {
  return state_->ScanningActive;
}

// For three records, the table is reset to 3, entries 0 to 2 are copied, and ChannelCount becomes
// 3; the count is written only after the copy.
void C_Kernel::ReplaceChannels(const std::vector<PrintChannel>& channels) {
  const auto count = static_cast<int32_t>(channels.size());
  state_->ChannelTable.Reset(count);
  for (std::size_t i = 0; i < channels.size(); ++i) state_->ChannelTable[i] = channels[i];
  state_->ChannelCount = count;
}

void C_Kernel::SetServiceSetupMode(bool on) {
  state_->ServiceSetupMode = on;
}
void C_Kernel::SetDebugMode(bool on) {
  state_->DebugMode = on;
}
void C_Kernel::SetLogCallback(LogCallbackFn callback) {
  state_->LogCallback = std::move(callback);
}
platform::Spooler* C_Kernel::PrintSpooler() const {
  return state_->PrintSpooler.get();
}
// Assigning the new pointer destroys the previous spooler; the canvas printer's callback then
// returns the new one.
void C_Kernel::UseSpooler(std::unique_ptr<platform::Spooler> spooler) {
  state_->PrintSpooler = std::move(spooler);
}
platform::CanvasPrinter& C_Kernel::Printer() const {
  return *state_->Printer;
}
platform::ImageReader& C_Kernel::ImageReader() const {
  return *state_->ImageReader;
}

C_KLog* C_Kernel::Log() const {
  return state_->Log;
}
// The Attach calls store the pointer without taking ownership, so the caller must keep the object
// alive; passing null detaches it.
void C_Kernel::AttachLog(C_KLog* log) {
  state_->Log = log;
}
ServiceLink* C_Kernel::Service() const {
  return state_->Service;
}
// Once null is attached here, InServiceContext returns false.
void C_Kernel::AttachService(ServiceLink* service) {
  state_->Service = service;
}
WindowLink* C_Kernel::Window() const {
  return state_->Window;
}
void C_Kernel::AttachWindow(WindowLink* window) {
  state_->Window = window;
}
void C_Kernel::AttachWatermarkBitmap(platform::Bitmap* bitmap) {
  state_->WatermarkBitmap = bitmap;
}
