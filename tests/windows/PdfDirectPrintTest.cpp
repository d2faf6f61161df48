// The SQ engine printing a PDF directly on Windows: pdfhandler.bin draws each page on the printer's
// device context, and Wine's spooler hands the job (PostScript from its printer driver) to the
// private CUPS daemon, whose raw queue captures it byte for byte.
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "PdfFromObjects.h"
#include "TestPaths.h"

namespace {

// The daemon's capture folder of a queue as Wine sees the Linux file system (drive Z:).
std::wstring CaptureFolder(const std::string& queue) {
  return L"Z:" + WideOf(SPOOLWATCH_TEST_CUPSD_DIR) + L"\\capture\\" + WideOf(queue);
}

std::string ReadAll(const std::wstring& path) {
  std::ifstream in(std::filesystem::path(path), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The data of the captured job with that title, waited for until the backend has written it;
// empty when none arrived within a minute.
std::string CapturedJobTitled(const std::string& queue, const std::string& title) {
  const std::wstring folder = CaptureFolder(queue);
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < end) {
    WIN32_FIND_DATAW found{};
    HANDLE h = FindFirstFileW((folder + L"\\*.meta").c_str(), &found);
    if (h != INVALID_HANDLE_VALUE) {
      std::wstring match;
      do {
        const std::wstring meta = folder + L"\\" + found.cFileName;
        if (ReadAll(meta).find("title=" + title + "\n") != std::string::npos) match = meta;
      } while (match.empty() && FindNextFileW(h, &found));
      FindClose(h);
      if (!match.empty()) {
        // The backend renames the data into place after the meta file.
        const std::wstring data = match.substr(0, match.size() - 5) + L".data";
        if (GetFileAttributesW(data.c_str()) != INVALID_FILE_ATTRIBUTES) return ReadAll(data);
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return std::string();
}

int CountOf(const std::string& text, const std::string& what) {
  int count = 0;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
  return count;
}

std::string ThreePagePdf() {
  std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>",
                                      "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 >>"};
  for (const char* box : {"0 0 842 595", "0 0 595 842", "0 0 300 300"}) {
    objects.push_back(std::string("<< /Type /Page /Parent 2 0 R /MediaBox [") + box +
                      "] /Contents 6 0 R >>");
  }
  const std::string ink = "0 0 1 rg 20 20 200 100 re f";
  objects.push_back("<< /Length " + std::to_string(ink.size()) + " >>\nstream\n" + ink +
                    "\nendstream");
  return PdfFromObjects(objects);
}

struct Entries {
  int32_t (*createLibrary)();
  int32_t (*loadFromFile)(int32_t, const char16_t*, const char16_t*);
  int32_t (*printOptions)(int32_t, int32_t, int32_t, const char16_t*);
  int32_t (*printDocument)(int32_t, const char16_t*, int32_t, int32_t, int32_t);
  int32_t (*releaseLibrary)(int32_t);
};

template <typename F>
void Resolve(HMODULE module, const char* name, F& entry) {
  entry = reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module, name)));
  ASSERT_NE(entry, nullptr) << name;
}

std::u16string U16(const std::wstring& text) {
  return std::u16string(text.begin(), text.end());
}

}  // namespace

TEST(PdfDirectPrint, EveryPageOfTheRangeIsPrintedOnTheNamedPrinter) {
  wchar_t temp[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, temp);
  const std::wstring pdf =
      std::wstring(temp) + L"spoolwatch-direct-" + std::to_wstring(GetCurrentProcessId()) + L".pdf";
  {
    std::ofstream out(std::filesystem::path(pdf), std::ios::binary);
    out << ThreePagePdf();
  }
  HMODULE module = LoadLibraryW(BesideThisProgram(L"pdfhandler.bin").c_str());
  ASSERT_NE(module, nullptr) << GetLastError();
  Entries e{};
  Resolve(module, "QuickPDFCreateLibrary", e.createLibrary);
  Resolve(module, "QuickPDFLoadFromFile", e.loadFromFile);
  Resolve(module, "QuickPDFPrintOptions", e.printOptions);
  Resolve(module, "QuickPDFPrintDocument", e.printDocument);
  Resolve(module, "QuickPDFReleaseLibrary", e.releaseLibrary);
  const int32_t instance = e.createLibrary();
  ASSERT_EQ(e.loadFromFile(instance, U16(pdf).c_str(), u""), 1);

  const std::string mark = std::to_string(GetTickCount64());
  const std::string all = "Spoolwatcher all " + mark;
  const int32_t fit = e.printOptions(instance, 1, 1, U16(WideOf(all)).c_str());
  ASSERT_GT(fit, 0);
  // As the kernel asks: pages 1 to 999 of a document with three.
  EXPECT_GT(e.printDocument(instance, u"raw", 1, 999, fit), 0);
  const std::string job = CapturedJobTitled("raw", all);
  ASSERT_FALSE(job.empty()) << "no job titled " << all << " arrived";
  EXPECT_EQ(job.rfind("%!PS", 0), 0u) << "Wine's printer driver writes PostScript";
  EXPECT_EQ(CountOf(job, "\n%%Page: "), 3);
  // Each page is drawn as one picture.
  EXPECT_EQ(CountOf(job, "\nimage\n"), 3);

  const std::string second = "Spoolwatcher second " + mark;
  const int32_t trueSize = e.printOptions(instance, 0, 0, U16(WideOf(second)).c_str());
  EXPECT_GT(e.printDocument(instance, u"raw", 2, 2, trueSize), 0);
  const std::string one = CapturedJobTitled("raw", second);
  ASSERT_FALSE(one.empty()) << "no job titled " << second << " arrived";
  EXPECT_EQ(CountOf(one, "\n%%Page: "), 1);

  // A printer that does not exist takes no job, and a range beyond the document prints nothing.
  EXPECT_EQ(e.printDocument(instance, u"no-such-printer", 1, 3, fit), 0);
  EXPECT_EQ(e.printDocument(instance, u"raw", 4, 9, fit), 0);

  EXPECT_EQ(e.releaseLibrary(instance), 1);
  FreeLibrary(module);
  DeleteFileW(pdf.c_str());
}
