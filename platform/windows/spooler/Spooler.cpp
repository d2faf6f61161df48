#include "platform/Spooler.h"

#include <algorithm>
#include <map>

#include "system/Win32.h"
// After windows.h, which it needs.
#include <winspool.h>
// The interface's names, not winspool's A/W macros.
#undef OpenPrinter
#undef SetDefaultPrinter

// The Win32 spooler (winspool): printers opened by name, their level-2 information with its
// DEVMODE, RAW documents and the states of their jobs.
namespace platform {

namespace {

// An open printer handle, closed by scope.
class PrinterHandle {
 public:
  PrinterHandle() = default;
  explicit PrinterHandle(HANDLE h) : h_(h) {}
  PrinterHandle(PrinterHandle&& other) noexcept : h_(other.h_) { other.h_ = nullptr; }
  PrinterHandle& operator=(PrinterHandle&&) = delete;
  PrinterHandle(const PrinterHandle&) = delete;
  ~PrinterHandle() {
    if (h_) ClosePrinter(h_);
  }
  HANDLE Get() const { return h_; }

 private:
  HANDLE h_ = nullptr;
};

// The spooler's error after a failed call; a printer it does not know is PrinterNotFound.
Error SpoolerError(const std::string& what) {
  const DWORD code = GetLastError();
  Error error =
      SystemError(static_cast<int>(code), what + ": " + ErrorText(static_cast<int>(code)));
  if (code == RPC_S_SERVER_UNAVAILABLE || code == RPC_S_CALL_FAILED) {
    error.code = ErrorCode::SpoolerUnreachable;
  } else if (error.code == ErrorCode::Other || error.code == ErrorCode::Busy) {
    error.code = ErrorCode::Refused;
  }
  return error;
}

Result<PrinterHandle> Open(const std::string& name, PrinterAccess access) {
  PRINTER_DEFAULTSW defaults{
      nullptr, nullptr,
      static_cast<ACCESS_MASK>(access == PrinterAccess::Full ? PRINTER_ALL_ACCESS
                                                             : PRINTER_ACCESS_USE)};
  std::wstring wide = win32::Wide(name);
  HANDLE h = nullptr;
  if (!OpenPrinterW(wide.data(), &h, &defaults)) {
    const DWORD code = GetLastError();
    if (code == ERROR_INVALID_PRINTER_NAME) {
      return Error{ErrorCode::PrinterNotFound, static_cast<int>(code),
                   "printer \"" + name + "\" not found"};
    }
    SetLastError(code);
    return SpoolerError("OpenPrinter \"" + name + "\"");
  }
  return PrinterHandle(h);
}

// A Get…W call's variable-size answer: asked for its size first, then filled.
template <class Call>
Result<std::vector<BYTE>> Fetch(const std::string& what, Call call) {
  DWORD needed = 0;
  call(nullptr, 0, &needed);
  std::vector<BYTE> buffer(needed);
  if (needed == 0 || !call(buffer.data(), needed, &needed)) return SpoolerError(what);
  return buffer;
}

Result<std::vector<BYTE>> Info2(HANDLE printer) {
  return Fetch("GetPrinter", [printer](BYTE* data, DWORD size, DWORD* needed) {
    return GetPrinterW(printer, 2, data, size, needed);
  });
}

// The DEVMODEW block of a level-2 answer (public part and driver-private part), or the driver's
// defaults where the printer has none of its own yet.
// A name field of a settings block with nothing after its end: the spooler may leave stale
// characters there (Wine does), which would make two reads of the same settings differ.
void ClearAfterName(std::vector<uint8_t>& block, std::size_t offset) {
  constexpr std::size_t kChars = CCHDEVICENAME;
  if (block.size() < offset + kChars * sizeof(WCHAR)) return;
  auto* name = reinterpret_cast<WCHAR*>(block.data() + offset);
  WCHAR* end = std::find(name, name + kChars, L'\0');
  std::fill(end, name + kChars, L'\0');
}

std::vector<uint8_t> WithClearNames(std::vector<uint8_t> block) {
  ClearAfterName(block, offsetof(DEVMODEW, dmDeviceName));
  const auto* devMode = reinterpret_cast<const DEVMODEW*>(block.data());
  if (block.size() >= sizeof(DEVMODEW) && devMode->dmSize >= offsetof(DEVMODEW, dmLogPixels))
    ClearAfterName(block, offsetof(DEVMODEW, dmFormName));
  return block;
}

Result<std::vector<uint8_t>> DevModeOf(HANDLE printer, const std::wstring& name) {
  Result<std::vector<BYTE>> info = Info2(printer);
  if (!info) return info.error();
  const auto* level2 = reinterpret_cast<const PRINTER_INFO_2W*>(info->data());
  if (level2->pDevMode) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(level2->pDevMode);
    return WithClearNames(std::vector<uint8_t>(
        bytes, bytes + level2->pDevMode->dmSize + level2->pDevMode->dmDriverExtra));
  }
  std::wstring device = name;
  const LONG size = DocumentPropertiesW(nullptr, printer, device.data(), nullptr, nullptr, 0);
  if (size <= 0) return SpoolerError("DocumentProperties");
  std::vector<uint8_t> block(static_cast<std::size_t>(size));
  if (DocumentPropertiesW(nullptr, printer, device.data(),
                          reinterpret_cast<DEVMODEW*>(block.data()), nullptr,
                          DM_OUT_BUFFER) != IDOK) {
    return SpoolerError("DocumentProperties");
  }
  const auto* devMode = reinterpret_cast<const DEVMODEW*>(block.data());
  block.resize(std::min<std::size_t>(block.size(), devMode->dmSize + devMode->dmDriverExtra));
  return WithClearNames(std::move(block));
}

// Seconds since 1970 of a spooler time (UTC).
int64_t UnixSeconds(const SYSTEMTIME& t) {
  FILETIME f{};
  if (!SystemTimeToFileTime(&t, &f)) return 0;
  constexpr uint64_t kTicksTo1970 = 116444736000000000ULL;
  const uint64_t ticks = win32::Ticks(f);
  return ticks > kTicksTo1970 ? static_cast<int64_t>((ticks - kTicksTo1970) / 10000000) : 0;
}

Result<std::vector<BYTE>> Job1(HANDLE printer, DWORD id) {
  return Fetch("GetJob", [printer, id](BYTE* data, DWORD size, DWORD* needed) {
    return GetJobW(printer, id, 1, data, size, needed);
  });
}

class WindowsDocument final : public Document {
 public:
  WindowsDocument(PrinterHandle printer, DWORD job) : printer_(std::move(printer)), job_(job) {}
  ~WindowsDocument() override {
    if (!ended_) Abort();
  }

  Result<void> Write(const void* data, std::size_t size) override {
    if (error_) return *error_;
    const auto* bytes = static_cast<const BYTE*>(data);
    while (size > 0) {
      const DWORD piece = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 20));
      DWORD written = 0;
      if (!WritePrinter(printer_.Get(), const_cast<BYTE*>(bytes), piece, &written) ||
          written == 0) {
        return Fail(SpoolerError("WritePrinter"));
      }
      bytes += written;
      size -= written;
    }
    return {};
  }

  Result<void> End() override {
    if (error_) return *error_;
    if (!EndDocPrinter(printer_.Get())) return Fail(SpoolerError("EndDocPrinter"));
    ended_ = true;
    if (Result<std::vector<BYTE>> job = Job1(printer_.Get(), job_)) {
      identity_.createdAt =
          UnixSeconds(reinterpret_cast<const JOB_INFO_1W*>(job->data())->Submitted);
    }
    return {};
  }

  // Wine's AbortPrinter returns success and lets the job print: the job is deleted as well.
  void Abort() override {
    if (ended_) return;
    ended_ = true;
    SetJobW(printer_.Get(), job_, 0, nullptr, JOB_CONTROL_DELETE);
    AbortPrinter(printer_.Get());
  }

  int JobId() const override { return static_cast<int>(job_); }
  JobIdentity Identity() const override { return identity_; }

 private:
  Result<void> Fail(Error error) {
    error_ = std::move(error);
    Abort();
    return *error_;
  }

  PrinterHandle printer_;
  DWORD job_;
  bool ended_ = false;
  std::optional<Error> error_;
  JobIdentity identity_;
};

class WindowsPrinter final : public Printer {
 public:
  WindowsPrinter(PrinterHandle handle, std::string name, PrinterAccess access)
      : handle_(std::move(handle)), name_(std::move(name)), access_(access) {}

  const std::string& Name() const override { return name_; }

  Result<std::vector<uint8_t>> ReadSettings(SettingsForm form) override {
    Result<std::vector<uint8_t>> block = DevModeOf(handle_.Get(), win32::Wide(name_));
    if (!block) return block.error();
    if (block->size() > kMaxSettingsBlock) {
      return Error{ErrorCode::TooLarge, 0,
                   "the settings of printer \"" + name_ + "\" are larger than " +
                       std::to_string(kMaxSettingsBlock) + " bytes"};
    }
    if (form == SettingsForm::Wide) return block;
    std::optional<std::vector<uint8_t>> narrow =
        ConvertDevMode(*block, SettingsForm::Wide, SettingsForm::Narrow);
    if (!narrow) return Error{ErrorCode::Damaged, 0, "the spooler's settings block is damaged"};
    return *narrow;
  }

  // The level-2 write: the block must be one of this printer's driver (the same public part and
  // private size as the printer's own).
  Result<void> WriteSettings(const std::vector<uint8_t>& block, SettingsForm form) override {
    std::optional<std::vector<uint8_t>> wide =
        form == SettingsForm::Wide ? std::optional(block)
                                   : ConvertDevMode(block, form, SettingsForm::Wide);
    Result<std::vector<uint8_t>> current = DevModeOf(handle_.Get(), win32::Wide(name_));
    if (!current) return current.error();
    if (!wide || !ReadDevMode(*wide, SettingsForm::Wide) || wide->size() != current->size()) {
      return Error{ErrorCode::Refused, 0,
                   "the settings block does not belong to the driver of printer \"" + name_ + "\""};
    }
    Result<std::vector<BYTE>> info = Info2(handle_.Get());
    if (!info) return info.error();
    auto* level2 = reinterpret_cast<PRINTER_INFO_2W*>(info->data());
    level2->pDevMode = reinterpret_cast<DEVMODEW*>(wide->data());
    level2->pSecurityDescriptor = nullptr;
    if (!SetPrinterW(handle_.Get(), 2, info->data(), 0)) {
      return SpoolerError("SetPrinter \"" + name_ + "\"");
    }
    return {};
  }

  // From a device context of the printer with its default settings.
  Result<DeviceMetrics> Metrics() override {
    HDC dc = CreateDCW(L"WINSPOOL", win32::Wide(name_).c_str(), nullptr, nullptr);
    if (!dc) return SpoolerError("CreateDC \"" + name_ + "\"");
    DeviceMetrics metrics;
    metrics.dpiX = GetDeviceCaps(dc, LOGPIXELSX);
    metrics.dpiY = GetDeviceCaps(dc, LOGPIXELSY);
    if (metrics.dpiX > 0 && metrics.dpiY > 0) {
      metrics.printableWidthMm = GetDeviceCaps(dc, HORZRES) * 25.4 / metrics.dpiX;
      metrics.printableHeightMm = GetDeviceCaps(dc, VERTRES) * 25.4 / metrics.dpiY;
    }
    DeleteDC(dc);
    if (metrics.dpiX <= 0 || metrics.dpiY <= 0 || metrics.printableWidthMm <= 0 ||
        metrics.printableHeightMm <= 0) {
      return Error{ErrorCode::Damaged, 0, "printer \"" + name_ + "\" reports no page size"};
    }
    // The interface gives portrait metrics whatever the default orientation.
    if (metrics.printableWidthMm > metrics.printableHeightMm) {
      std::swap(metrics.printableWidthMm, metrics.printableHeightMm);
      std::swap(metrics.dpiX, metrics.dpiY);
    }
    return metrics;
  }

  // Each document has a printer handle of its own, so that copies can be sent one after another.
  Result<std::unique_ptr<Document>> StartDocument(const std::string& title,
                                                  DocumentFormat format) override {
    if (format != DocumentFormat::Raw) {
      return Error{ErrorCode::Refused, 0,
                   "the Windows spooler takes no PDF documents: PDF prints through its engines"};
    }
    Result<PrinterHandle> printer = Open(name_, access_);
    if (!printer) return printer.error();
    std::wstring wideTitle = win32::Wide(title);
    wchar_t raw[] = L"RAW";
    DOC_INFO_1W info{wideTitle.data(), nullptr, raw};
    const DWORD job = StartDocPrinterW(printer->Get(), 1, reinterpret_cast<BYTE*>(&info));
    if (job == 0) return SpoolerError("StartDocPrinter \"" + name_ + "\"");
    return std::unique_ptr<Document>(std::make_unique<WindowsDocument>(std::move(*printer), job));
  }

 private:
  PrinterHandle handle_;
  std::string name_;
  PrinterAccess access_;
};

// A failure that says nothing of the job: asked again later, it may answer.
bool Transient(int code) {
  return code == ERROR_NOT_ENOUGH_MEMORY || code == ERROR_OUTOFMEMORY ||
         code == ERROR_ACCESS_DENIED || code == RPC_S_SERVER_UNAVAILABLE;
}

// Whether the printer keeps a job in its queue once it has printed ("keep printed documents").
bool KeepsPrintedJobs(HANDLE printer) {
  Result<std::vector<BYTE>> info = Info2(printer);
  return !info || (reinterpret_cast<const PRINTER_INFO_2W*>(info->data())->Attributes &
                   PRINTER_ATTRIBUTE_KEEPPRINTEDJOBS) != 0;
}

JobProgress ProgressOf(DWORD status) {
  if (status & (JOB_STATUS_DELETING | JOB_STATUS_DELETED)) return JobProgress::Cancelled;
  if (status & (JOB_STATUS_ERROR | JOB_STATUS_BLOCKED_DEVQ)) return JobProgress::Stopped;
  if (status & (JOB_STATUS_PRINTED | JOB_STATUS_COMPLETE)) return JobProgress::Completed;
  return JobProgress::Waiting;
}

class WindowsSpooler final : public Spooler {
 public:
  Result<std::unique_ptr<Printer>> OpenPrinter(const std::string& name,
                                               PrinterAccess access) override {
    Result<PrinterHandle> handle = Open(name, access);
    if (!handle) return handle.error();
    Result<std::vector<BYTE>> info = Info2(handle->Get());
    if (!info) return info.error();
    // The name as the spooler spells it, whatever letter case the caller used.
    const auto* level2 = reinterpret_cast<const PRINTER_INFO_2W*>(info->data());
    return std::unique_ptr<Printer>(std::make_unique<WindowsPrinter>(
        std::move(*handle), win32::Narrow(level2->pPrinterName), access));
  }

  Result<std::vector<std::string>> PrinterNames() override {
    constexpr DWORD kWhich = PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS;
    DWORD needed = 0, count = 0;
    EnumPrintersW(kWhich, nullptr, 4, nullptr, 0, &needed, &count);
    std::vector<BYTE> list(needed);
    std::vector<std::string> names;
    // No printer at all is an empty list, not a failure.
    if (needed == 0) return names;
    if (!EnumPrintersW(kWhich, nullptr, 4, list.data(), needed, &needed, &count)) {
      return SpoolerError("EnumPrinters");
    }
    const auto* printers = reinterpret_cast<const PRINTER_INFO_4W*>(list.data());
    for (DWORD i = 0; i < count; ++i) names.push_back(win32::Narrow(printers[i].pPrinterName));
    std::sort(names.begin(), names.end());
    return names;
  }

  Result<std::string> DefaultPrinter() override {
    DWORD size = 0;
    GetDefaultPrinterW(nullptr, &size);
    if (GetLastError() == ERROR_FILE_NOT_FOUND || size == 0) return std::string();
    std::wstring name(size, L'\0');
    if (!GetDefaultPrinterW(name.data(), &size)) return SpoolerError("GetDefaultPrinter");
    name.resize(size > 0 ? size - 1 : 0);
    return win32::Narrow(name);
  }

  Result<void> SetDefaultPrinter(const std::string& name) override {
    if (!SetDefaultPrinterW(win32::Wide(name).c_str())) {
      return SpoolerError("SetDefaultPrinter \"" + name + "\"");
    }
    return {};
  }

  Result<std::vector<JobStatus>> JobStates(const std::vector<SubmittedJob>& jobs) override {
    std::vector<JobStatus> states;
    // Asked once a printer for all its jobs.
    std::map<std::string, bool> keepsPrinted;
    for (const SubmittedJob& job : jobs) {
      JobStatus state;
      state.id = job.id;
      Result<PrinterHandle> printer = Open(job.printer, PrinterAccess::Normal);
      Result<std::vector<BYTE>> info = printer ? Job1(printer->Get(), static_cast<DWORD>(job.id))
                                               : Result<std::vector<BYTE>>(printer.error());
      if (info) {
        const auto* job1 = reinterpret_cast<const JOB_INFO_1W*>(info->data());
        state.identity.createdAt = UnixSeconds(job1->Submitted);
        state.progress = ProgressOf(job1->Status);
        if (state.progress != JobProgress::Waiting && state.progress != JobProgress::Completed) {
          state.reason = job1->pStatus ? win32::Narrow(job1->pStatus)
                                       : "job status " + std::to_string(job1->Status);
        }
        if (job.identity.Known() && job.identity.createdAt != state.identity.createdAt) {
          state = JobStatus{job.id, JobProgress::Unknown, "", {}};
        }
      } else if (printer && !Transient(info.error().systemCode) &&
                 !keepsPrinted.try_emplace(job.printer, KeepsPrintedJobs(printer->Get()))
                      .first->second) {
        // The spooler takes a job out of the queue once it has printed; one that fails stays
        // there in error. Gone from a queue that keeps no printed documents, the job printed (or
        // was deleted by hand, which the spooler does not tell apart either). Wine does not
        // always say why GetJob failed, so any answer but a passing shortage means gone.
        state.progress = JobProgress::Completed;
      }
      states.push_back(std::move(state));
    }
    return states;
  }
};

}  // namespace

// Windows has the one spooler of the machine: another cannot be chosen (null when one is named).
std::unique_ptr<Spooler> MakeSystemSpooler(const std::string& server) {
  if (!server.empty()) return nullptr;
  return std::make_unique<WindowsSpooler>();
}

}  // namespace platform
