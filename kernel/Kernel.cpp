#include "kernel/Kernel.h"

#include "platform/Files.h"
#include "platform/FolderChanges.h"
#include "platform/ImageReader.h"
#include "platform/PrinterCanvas.h"
#include "platform/Spooler.h"
#include "platform/Text.h"
#include "printing/HeldCopies.h"
#include "printing/QuickPDFDLL0815.h"
#include "service/NTService.h"

C_Kernel::C_Kernel(const std::string& appDirectory)
    : PrintSpooler(platform::MakeSystemSpooler()),
      Printer(std::make_unique<platform::CanvasPrinter>([this] { return PrintSpooler.get(); })),
      ImageReader(std::make_unique<platform::ImageReader>()),
      Held(std::make_unique<HeldCopies>(*this)) {
  if (!appDirectory.empty()) {
    AppDirectory = appDirectory;
  } else {
    std::string cwd = platform::Utf8ToCodePage(platform::CurrentDirectory());
    // The current directory with one separator appended: the root gives "//", as the drive root
    // gives a doubled separator; an unknown directory leaves it empty. One longer than the limit
    // is refused rather than cut, which would name another folder.
    if (cwd.size() > kMaxCurrentDirectoryChars) {
      AppDirectoryError = u"ERROR The current directory " + platform::CodePageToUtf16(cwd) +
                          u" is longer than 1000 characters and can't be the application "
                          u"directory: start Spoolwatch in a shorter one";
    } else if (!cwd.empty()) {
      AppDirectory = cwd + "/";
    }
  }
}

C_Kernel::~C_Kernel() = default;

void C_Kernel::Report(const std::u16string& text, int32_t replaceLast) const {
  if (LogCallback) LogCallback(text, replaceLast);
}

void C_Kernel::Report(const char* text, int32_t replaceLast) const {
  Report(platform::Utf8ToUtf16(text), replaceLast);
}

bool C_Kernel::InServiceContext() const {
  return Service != nullptr && (Service->ServiceRunning || Service->DispatcherStarted);
}
