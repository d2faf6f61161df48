#pragma once
// A kernel for PDF printing tests on a fresh application directory.
#include <filesystem>

#include "Fixtures.h"
#include "TempDir.h"
#include "kernel/Kernel.h"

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
    kernel.CurrentChannel.Copies.Set(1);
  }
  std::filesystem::path Library() const { return dir / "pdfhandler.bin"; }
  void StartJob(int copies) {
    kernel.JobFailed = false;
    kernel.JobMessage.clear();
    kernel.JobCopies = copies;
    kernel.JobPage = 1;
    kernel.JobPageCount = 1;
  }
};
