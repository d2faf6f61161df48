// The PDF engines built for Windows, run under Wine from the folder they are built into: the HQ
// engine's library converting to a multi-page TIFF, the SQ engine's pdfhandler.bin loaded at run
// time and rendering a page, and the helper spoolconvert rendering a page and refusing a hostile
// document, as the kernel runs it.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "PdfFromObjects.h"
#include "ProgramRun.h"
#include "TestPaths.h"
#include "TiffPages.h"
#include "pdf2image/Pdf2Image.h"

namespace {

// What the tests check of a TIFF's page: width, height, resolution, page number, page count, and
// whether every row decoded as RGB.
using PageShape = std::tuple<uint32_t, uint32_t, float, uint16_t, uint16_t, bool>;

std::vector<PageShape> ShapesOf(const std::wstring& path) {
  std::vector<PageShape> shapes;
  const std::u8string utf8 = std::filesystem::path(path).u8string();
  try {
    for (const TiffPage& page : ReadTiffPages(std::string(utf8.begin(), utf8.end()))) {
      shapes.push_back(
          {page.width, page.height, page.dpiX, page.pageNumber, page.pageCount, page.allRowsRead});
    }
  } catch (const std::exception&) {
    // no file: no pages
  }
  return shapes;
}

// Three pages of different sizes (in points), each with a blue square: RGB pages.
std::string ThreePagePdf() {
  std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>",
                                      "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 >>"};
  const std::pair<int, int> sizes[] = {{200, 100}, {100, 300}, {595, 842}};
  for (const auto& [width, height] : sizes) {
    objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + std::to_string(width) + " " +
                      std::to_string(height) + "] /Contents 6 0 R >>");
  }
  const std::string ink = "0 0.5 1 rg 10 10 50 50 re f";
  objects.push_back("<< /Length " + std::to_string(ink.size()) + " >>\nstream\n" + ink +
                    "\nendstream");
  return PdfFromObjects(objects);
}

const std::vector<PageShape> kThreePagesAt72 = {
    {200, 100, 72, 0, 3, true}, {100, 300, 72, 1, 3, true}, {595, 842, 72, 2, 3, true}};

bool Exists(const std::wstring& path) {
  return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// A folder of its own for each test, removed with what is in it.
class PdfEngines : public ::testing::Test {
 protected:
  void SetUp() override {
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    folder_ = std::wstring(temp) + L"spoolwatch-pdf-" + std::to_wstring(GetCurrentProcessId()) +
              L"-" + std::to_wstring(GetTickCount64());
    ASSERT_TRUE(CreateDirectoryW(folder_.c_str(), nullptr)) << GetLastError();
  }
  void TearDown() override {
    for (const std::wstring& name : Names()) DeleteFileW((folder_ + L"\\" + name).c_str());
    RemoveDirectoryW(folder_.c_str());
  }

  std::wstring In(const std::wstring& name) const { return folder_ + L"\\" + name; }

  std::wstring Write(const std::wstring& name, const std::string& bytes) const {
    const std::wstring path = In(name);
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD written = 0;
    const bool ok =
        h != INVALID_HANDLE_VALUE &&
        WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
        written == bytes.size();
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    EXPECT_TRUE(ok) << "writing a fixture";
    return path;
  }

  // The names in the folder, sorted.
  std::vector<std::wstring> Names() const {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found{};
    HANDLE h = FindFirstFileW((folder_ + L"\\*").c_str(), &found);
    if (h == INVALID_HANDLE_VALUE) return names;
    do {
      const std::wstring name = found.cFileName;
      if (name != L"." && name != L"..") names.push_back(name);
    } while (FindNextFileW(h, &found));
    FindClose(h);
    std::sort(names.begin(), names.end());
    return names;
  }

  // The folder as the HQ engine's command line takes it: 8-bit text.
  std::string Narrow() const {
    const int n = WideCharToMultiByte(CP_ACP, 0, folder_.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_ACP, 0, folder_.c_str(), -1, text.data(), n, nullptr, nullptr);
    text.resize(text.size() - 1);
    return text;
  }

  std::wstring folder_;
};

// What a follower of the conversion saw: each report, and how many pages a reader found in the
// growing file at that moment (as the kernel prints them while the later pages are rendered).
struct Follower {
  Follower(std::wstring path, bool stop) : tiff(std::move(path)), stopAfterFirstPage(stop) {}
  std::wstring tiff;
  bool stopAfterFirstPage;
  std::vector<std::pair<int, int>> reports;
  std::vector<std::size_t> readablePages;
};

int32_t Follow(void* context, int32_t written, int32_t count) {
  auto* follower = static_cast<Follower*>(context);
  follower->reports.emplace_back(written, count);
  follower->readablePages.push_back(ShapesOf(follower->tiff).size());
  return follower->stopAfterFirstPage && written >= 1 ? 0 : 1;
}

TEST_F(PdfEngines, HqEngineWritesEveryPageIntoOneTiffAtItsSize) {
  Write(L"three pages.pdf", ThreePagePdf());
  const std::string command = "--multipage -d 72 -o \"" + Narrow() + "\" --prefix out -f tif \"" +
                              Narrow() + "\\three pages.pdf\"";
  ASSERT_EQ(Pdf2ImageConvert(command.c_str(), 0, 0), 0) << command;
  EXPECT_EQ(ShapesOf(In(L"out.tif")), kThreePagesAt72);
  // The file was written under a name of its own and renamed: nothing else is left.
  EXPECT_EQ(Names(), (std::vector<std::wstring>{L"out.tif", L"three pages.pdf"}));

  // Without --multipage, one file a page, named by the input and numbered from 1.
  ASSERT_EQ(Pdf2ImageConvert(("-d 72 \"" + Narrow() + "\\three pages.pdf\"").c_str(), 0, 0), 0);
  EXPECT_EQ(ShapesOf(In(L"three pages2.tif")),
            (std::vector<PageShape>{{100, 300, 72, 0, 1, true}}));
  EXPECT_EQ(Names().size(), 5u);
}

TEST_F(PdfEngines, FollowedConversionReplacesTheOldFileAndReportsPagesInOrder) {
  Write(L"doc.pdf", ThreePagePdf());
  Write(L"doc.tif", "an older file under the name");
  const std::string command = "--multipage -d 72 \"" + Narrow() + "\\doc.pdf\"";
  Follower follower(In(L"doc.tif"), false);
  ASSERT_EQ(Pdf2ImageConvertFollowed(command.c_str(), Follow, &follower), 0);
  EXPECT_EQ(follower.reports, (std::vector<std::pair<int, int>>{{0, 3}, {1, 3}, {2, 3}, {3, 3}}));
  // Under its name from the start, opened by a reader while it is written: every page reported
  // is there to be read.
  EXPECT_EQ(follower.readablePages, (std::vector<std::size_t>{0, 1, 2, 3}));
  EXPECT_EQ(ShapesOf(In(L"doc.tif")), kThreePagesAt72);

  // Stopped after the first page: it fails, and neither the old nor the growing file is left.
  Follower stopping(In(L"doc.tif"), true);
  EXPECT_NE(Pdf2ImageConvertFollowed(command.c_str(), Follow, &stopping), 0);
  EXPECT_EQ(stopping.reports, (std::vector<std::pair<int, int>>{{0, 3}, {1, 3}}));
  EXPECT_EQ(Names(), std::vector<std::wstring>{L"doc.pdf"});
}

// The SQ engine's entries as the kernel resolves them by name.
struct SqEngine {
  HMODULE module = nullptr;
  int32_t (*createLibrary)() = nullptr;
  int32_t (*loadFromFile)(int32_t, const char16_t*, const char16_t*) = nullptr;
  int32_t (*pageCount)(int32_t) = nullptr;
  int32_t (*renderPageToTiff)(int32_t, int32_t, int32_t, const char16_t*) = nullptr;
  int32_t (*releaseLibrary)(int32_t) = nullptr;
  int32_t (*instanceCount)(int32_t) = nullptr;

  SqEngine() : module(LoadLibraryW(BesideThisProgram(L"pdfhandler.bin").c_str())) {
    if (!module) return;
    Resolve("QuickPDFCreateLibrary", createLibrary);
    Resolve("QuickPDFLoadFromFile", loadFromFile);
    Resolve("QuickPDFPageCount", pageCount);
    Resolve("QuickPDFRenderPageToTIFF", renderPageToTiff);
    Resolve("QuickPDFReleaseLibrary", releaseLibrary);
    Resolve("QuickPDFInstanceCount", instanceCount);
  }
  ~SqEngine() {
    if (module) FreeLibrary(module);
  }
  bool Complete() const {
    return createLibrary && loadFromFile && pageCount && renderPageToTiff && releaseLibrary &&
           instanceCount;
  }
  template <typename F>
  void Resolve(const char* name, F& entry) {
    entry = reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module, name)));
  }
};

std::u16string U16(const std::wstring& text) {
  return std::u16string(text.begin(), text.end());
}

TEST_F(PdfEngines, SqEngineLoadedFromTheProgramFolderRendersAPage) {
  SqEngine engine;
  ASSERT_NE(engine.module, nullptr) << "LoadLibrary: error " << GetLastError();
  ASSERT_TRUE(engine.Complete());
  // Every other entry the kernel resolves is exported too.
  for (const char* name : {"QuickPDFPrintOptions", "QuickPDFPrintDocument", "QuickPDFGetDocumentID",
                           "QuickPDFRemoveDocument"})
    EXPECT_NE(GetProcAddress(engine.module, name), nullptr) << name;

  const int32_t instance = engine.createLibrary();
  ASSERT_GT(instance, 0);
  // A name outside the 8-bit code page: the engine takes UTF-16 and opens it as such.
  const std::wstring pdf = Write(L"Seite \u0416\u00fc.pdf", ThreePagePdf());
  ASSERT_EQ(engine.loadFromFile(instance, U16(pdf).c_str(), u""), 1);
  EXPECT_EQ(engine.pageCount(instance), 3);

  const std::wstring tiff = In(L"page \u0416.tif");
  ASSERT_EQ(engine.renderPageToTiff(instance, 2, 144, U16(tiff).c_str()), 1);
  EXPECT_EQ(ShapesOf(tiff), (std::vector<PageShape>{{200, 600, 144, 0, 1, true}}));
  // A page the document does not have writes nothing.
  const std::wstring none = In(L"none.tif");
  EXPECT_EQ(engine.renderPageToTiff(instance, 4, 144, U16(none).c_str()), 0);
  EXPECT_FALSE(Exists(none));
  EXPECT_EQ(engine.loadFromFile(instance, U16(In(L"missing.pdf")).c_str(), u""), 0);

  EXPECT_EQ(engine.instanceCount(0), 1);
  EXPECT_EQ(engine.releaseLibrary(instance), 1);
  EXPECT_EQ(engine.instanceCount(0), 0);
}

TEST_F(PdfEngines, HelperRendersOnePageIntoATiffOfItsOwn) {
  const std::wstring pdf = Write(L"doc.pdf", ThreePagePdf());
  const ProgramRun run = RunBeside(L"spoolconvert.exe", {L"page", L"144", L"3", pdf, In(L"p.tif")});
  ASSERT_TRUE(run.started);
  EXPECT_EQ(run.exitCode, 0u);
  EXPECT_EQ(run.lines, std::vector<std::string>{"pages 1 1"});
  EXPECT_EQ(ShapesOf(In(L"p.tif")), (std::vector<PageShape>{{1190, 1684, 144, 0, 1, true}}));

  const ProgramRun missing =
      RunBeside(L"spoolconvert.exe", {L"page", L"144", L"4", pdf, In(L"q.tif")});
  EXPECT_EQ(missing.exitCode, 2u);
  EXPECT_EQ(missing.lines, std::vector<std::string>{"fail damaged there is no page 4"});
  EXPECT_FALSE(Exists(In(L"q.tif")));
}

TEST_F(PdfEngines, HelperConvertsEveryPageAndReportsEachOne) {
  const std::wstring pdf = Write(L"doc.pdf", ThreePagePdf());
  const ProgramRun run = RunBeside(L"spoolconvert.exe", {L"pdf", L"72", L"3", pdf, In(L"all.tif")});
  EXPECT_EQ(run.exitCode, 0u);
  EXPECT_EQ(run.lines,
            (std::vector<std::string>{"pages 0 3", "pages 1 3", "pages 2 3", "pages 3 3"}));
  EXPECT_EQ(ShapesOf(In(L"all.tif")), kThreePagesAt72);
}

TEST_F(PdfEngines, PageTreeClaimingABillionPagesIsRefusedByThePageCap) {
  // A few KB whose page tree holds each node twice, 30 levels deep: 2^30 pages claimed.
  const std::wstring pdf = Write(L"dag.pdf", PageTreeDagPdf(30));
  const ProgramRun run =
      RunBeside(L"spoolconvert.exe", {L"pdf", L"300", L"1000", pdf, In(L"dag.tif")});
  EXPECT_EQ(run.exitCode, 2u);
  EXPECT_EQ(run.lines, std::vector<std::string>{"fail pages 1073741824"});
  EXPECT_EQ(Names(), std::vector<std::wstring>{L"dag.pdf"});

  // The SQ engine tells the claim as it is, for the kernel to hold against the cap.
  SqEngine engine;
  ASSERT_TRUE(engine.Complete());
  const int32_t instance = engine.createLibrary();
  ASSERT_EQ(engine.loadFromFile(instance, U16(pdf).c_str(), u""), 1);
  EXPECT_EQ(engine.pageCount(instance), 1 << 30);
  EXPECT_EQ(engine.releaseLibrary(instance), 1);
}

}  // namespace
