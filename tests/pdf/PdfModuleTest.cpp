/*
 * Tests how the kernel prepares and releases the SQ engine, using a kernel on a fresh application
 * directory. InitPdfModule loads pdfhandler.bin from beside the application, records a message,
 * and keeps a PdfLibrary in the kernel state until ShutdownPdfModule clears it. A second dlopen of
 * the same file reads the library's own instance counters, so the tests can see that preparing
 * twice releases the old instance first. Other cases leave the library out, spoil its permissions
 * or replace its contents, then check the messages and that a PDF job fails as a file fault while
 * the PDF stays in place.
 */
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "Fixtures.h"
#include "KernelState.h"
#include "PdfKernel.h"
#include "PdfSamples.h"
#include "TempDir.h"
#include "kernel/Kernel.h"
#include "platform/Path.h"
#include "printing/QuickPDFDLL0815.h"

namespace fs = std::filesystem;

namespace {

// The counters of the library copy a test loaded, read through the library itself.
struct LibraryProbe {
  // Null when dlopen fails, and count is then null too. Alive and MostAtOnce call count without
  // checking it, so a test must check count first, as the restart test does.
  void* handle;
  int32_t (*count)(int32_t);
  explicit LibraryProbe(const fs::path& path) {
    handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    count = handle ? reinterpret_cast<int32_t (*)(int32_t)>(dlsym(handle, "QuickPDFInstanceCount"))
                   : nullptr;
  }
  ~LibraryProbe() {
    if (handle) dlclose(handle);
  }
  // The argument selects the counter. Here 0 is read as the number alive, which the tests expect
  // to be 1 after each preparation and 0 after release.
  int32_t Alive() const { return count(0); }
  int32_t MostAtOnce() const { return count(1); }
};

}  // namespace

TEST(PdfModule, PreparesTheSqEngineFromTheApplicationDirectory) {
  PdfKernel k;
  k.kernel.InitPdfModule();
  EXPECT_EQ((std::vector<std::string>{"PDF module successfully initialized"}), k.messages.Texts());
  ASSERT_TRUE(StateOf(k.kernel).PdfLibrary);
  EXPECT_FALSE(StateOf(k.kernel).PdfLibrary->LoadFailed());
  // Instance IDs count the preparations from 1: a second InitPdfModule gives 2.
  EXPECT_GT(StateOf(k.kernel).PdfLibrary->InstanceID(), 0);
  k.kernel.ShutdownPdfModule();
  EXPECT_FALSE(StateOf(k.kernel).PdfLibrary);
}

TEST(PdfModule, TheHqEngineNeedsNoPreparation) {
  PdfKernel k(false);
  StateOf(k.kernel).UseHQengine = true;
  k.kernel.InitPdfModule();
  // No library is copied for this kernel, so this also shows that the HQ engine neither looks for
  // the library nor reports anything.
  EXPECT_TRUE(k.messages.Texts().empty());
  EXPECT_FALSE(StateOf(k.kernel).PdfLibrary);
}

// Starting scanning again releases the old instance before the new one is created: never two at
// once. The probe keeps the library in memory so that its counters survive the unloading.
TEST(PdfModule, StartingTwiceReleasesTheOldInstanceFirst) {
  PdfKernel k;
  k.kernel.InitPdfModule();
  LibraryProbe probe(k.Library());
  ASSERT_TRUE(probe.count);
  EXPECT_EQ(1, probe.Alive());
  k.kernel.InitPdfModule();
  EXPECT_EQ(1, probe.Alive());
  EXPECT_EQ(1, probe.MostAtOnce());
  EXPECT_EQ(2, StateOf(k.kernel).PdfLibrary->InstanceID());
  k.kernel.ShutdownPdfModule();
  EXPECT_EQ(0, probe.Alive());
  // One success line for each of the two preparations; releasing adds no message.
  EXPECT_EQ(2u, k.messages.Texts().size());
}

TEST(PdfModule, AMissingLibraryIsReportedAndJobsFailAtLoading) {
  PdfKernel k(false);
  k.kernel.InitPdfModule();
  EXPECT_EQ((std::vector<std::string>{"ERROR PDF module couldn't be initialized"}),
            k.messages.Texts());
  ASSERT_TRUE(StateOf(k.kernel).PdfLibrary);  // stays until the next preparation or release
  const fs::path pdf = k.dir / "Temp" / "printfile.pdf";
  WriteSamplePdf(pdf.string(), 1);
  k.StartJob(2);
  const JobOutcome outcome = k.kernel.PrintPdfFile(platform::Path(pdf.string()), u"pdf", u"in.pdf");
  EXPECT_EQ(JobOutcome::Fault::File, outcome.fault);
  EXPECT_EQ(u"ERROR PDF-file couldn't be loaded", outcome.text);
  // The job asked for 2 copies; the failure sets the count to 0, so nothing is printed.
  EXPECT_EQ(0, k.kernel.JobCopies());
  EXPECT_TRUE(fs::exists(pdf));
}

// Loading code is a trust decision: a library others could have changed is never loaded.
TEST(PdfModule, RefusesALibraryOthersCouldChange) {
  struct Case {
    const char* what;
    void (*spoil)(const fs::path& library, const fs::path& folder);
  } cases[] = {
      {"group-writable file",
       [](const fs::path& l, const fs::path&) {
         fs::permissions(l, fs::perms::group_write, fs::perm_options::add);
       }},
      {"world-writable file",
       [](const fs::path& l, const fs::path&) {
         fs::permissions(l, fs::perms::others_write, fs::perm_options::add);
       }},
      {"world-writable folder",
       [](const fs::path&, const fs::path& f) {
         fs::permissions(f, fs::perms::others_write, fs::perm_options::add);
       }},
      {"another user's file",
       [](const fs::path& l, const fs::path&) { ASSERT_EQ(0, chown(l.c_str(), 65534, 65534)); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Handing the file to uid 65534 needs root, so other users skip this case.
    if (std::string(c.what) == "another user's file" && geteuid() != 0) continue;  // needs root
    PdfKernel k;
    c.spoil(k.Library(), k.dir.Path());
    k.kernel.InitPdfModule();
    const auto texts = k.messages.Texts();
    ASSERT_EQ(2u, texts.size());
    // rfind with position 0 tests for the prefix only; the rest of the line gives the reason,
    // which is not fixed here.
    EXPECT_EQ(0u, texts[0].rfind("ERROR PDF module not loaded: ", 0)) << texts[0];
    EXPECT_EQ("ERROR PDF module couldn't be initialized", texts[1]);
    EXPECT_TRUE(StateOf(k.kernel).PdfLibrary->LoadFailed());
    fs::permissions(k.dir.Path(), fs::perms::others_write, fs::perm_options::remove);
  }
}

TEST(PdfModule, AFileThatIsNoLibraryIsNotInitialized) {
  PdfKernel k(false);
  // The bytes are no shared object, so only the initialization error appears, not the "not loaded"
  // line that spoiled permissions give.
  WriteFileBytes(k.Library(), "MZ not a library");
  k.kernel.InitPdfModule();
  EXPECT_EQ((std::vector<std::string>{"ERROR PDF module couldn't be initialized"}),
            k.messages.Texts());
}

TEST(PdfPrinter, ADamagedPdfFailsOnBothEngines) {
  PdfKernel k;
  const fs::path pdf = k.dir / "Temp" / "printfile.PDF";
  WriteDamagedPdf(pdf.string());

  k.kernel.InitPdfModule();
  k.StartJob(2);
  JobOutcome outcome = k.kernel.PrintPdfFile(platform::Path(pdf.string()), u"pdf", u"broken.pdf");
  EXPECT_EQ(JobOutcome::Fault::File, outcome.fault);
  EXPECT_EQ(u"ERROR PDF-file couldn't be loaded", outcome.text);
  EXPECT_EQ(0, k.kernel.JobCopies());

  // The same damaged file on the HQ engine: its message names the intermediate TIFF, and that TIFF
  // must not be left behind.
  StateOf(k.kernel).UseHQengine = true;
  k.StartJob(2);
  outcome = k.kernel.PrintPdfFile(platform::Path(pdf.string()), u"pdf", u"broken.pdf");
  EXPECT_EQ(JobOutcome::Fault::File, outcome.fault);
  EXPECT_EQ(
      u"ERROR PDF-file couldn't be rendered to " + (k.dir / "Temp" / "pdftemp.tif").u16string(),
      outcome.text);
  EXPECT_TRUE(fs::exists(pdf));
  EXPECT_FALSE(fs::exists(k.dir / "Temp" / "pdftemp.tif"));
}
