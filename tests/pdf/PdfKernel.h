#pragma once
// A kernel for PDF printing tests on a fresh application directory.
#include <algorithm>
#include <filesystem>
#include <string>

#include "Fixtures.h"
#include "KernelState.h"
#include "TempDir.h"
#include "kernel/Kernel.h"
#include "platform/PrinterCanvas.h"

// The HQ engine's command line for every page of pdf into folder/pdftemp.tif at 300 dpi.
inline std::string HqCommandLine(const std::filesystem::path& folder,
                                 const std::filesystem::path& pdf) {
  return "-d 300 -o \"" + folder.string() + "\" --prefix pdftemp --multipage -f tif \"" +
         pdf.string() + "\"";
}

// A kernel on a fresh application directory with a Temp folder and, unless told otherwise, the
// SQ engine's library beside it.
struct PdfKernel {
  TempDir dir;
  C_Kernel kernel{dir.AppDirectory()};
  MessageRecorder messages;
  explicit PdfKernel(bool withLibrary = true) {
    std::filesystem::create_directory(dir / "Temp");
    if (withLibrary) std::filesystem::copy_file(PDFHANDLER_BIN, dir / "pdfhandler.bin");
    messages.Attach(kernel);
    StateOf(kernel).CurrentChannel.Copies.Set(1);
  }
  std::filesystem::path Library() const { return dir / "pdfhandler.bin"; }
  // Chooses a queue as the printer of the next document; false when the spooler does not list it.
  bool ChoosePrinter(const std::string& queue) {
    platform::CanvasPrinter& printer = kernel.Printer();
    const auto& names = printer.Printers();
    const auto name = std::find(names.begin(), names.end(), queue);
    if (name == names.end()) return false;
    printer.SetPrinterIndex(static_cast<int>(name - names.begin()));
    return true;
  }
  void StartJob(int copies) {
    StateOf(kernel).JobCopies = copies;
    StateOf(kernel).JobPage = 1;
    StateOf(kernel).JobPageCount = 1;
  }
};
