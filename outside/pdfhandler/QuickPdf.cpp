/*
 * Exposes PdfInstance through a C interface. Instances live in a process-wide registry under ids
 * counted from 1, and each entry looks its instance up by that number. Every entry except
 * QuickPDFInstanceCount catches standard exceptions and answers 0. All entries run under the one
 * registry mutex, so calls on different instances wait for one another, prints and renders
 * included.
 */
#include "pdfhandler/QuickPdf.h"

#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "pdfhandler/DirectPrint.h"
#include "pdfhandler/PdfInstance.h"
#include "pdfrender/MultipageTiff.h"
#include "platform/Text.h"

namespace {

using pdfhandler::PdfInstance;

// The instances of this library; the C interface knows them only by number.
struct Registry {
  std::mutex mutex;
  std::map<int32_t, std::unique_ptr<PdfInstance>> instances;
  int32_t nextId = 1;
  // The highest number of instances alive at once; it is raised on each creation and never
  // lowered.
  int32_t mostAtOnce = 0;
};

Registry& TheRegistry() {
  static Registry registry;
  return registry;
}

std::string Utf8(const char16_t* text) {
  // A null pointer gives an empty string, so a missing password, title or name reads as empty.
  return text ? platform::Utf16ToUtf8(text) : std::string();
}

// Runs an entry on a live instance under the registry's lock; 0 for an unknown instance or when
// anything fails: no exception leaves the library.
template <typename Body>
int32_t WithInstance(int32_t instance, Body body) {
  try {
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    auto it = registry.instances.find(instance);
    if (it == registry.instances.end()) return 0;
    return body(*it->second);
  } catch (const std::exception&) {
    return 0;
  }
}

}  // namespace

int32_t QuickPDFCreateLibrary() {
  try {
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    const int32_t id = registry.nextId++;
    // The id counter only grows, so a released id is not handed out again.
    registry.instances[id] = std::make_unique<PdfInstance>();
    registry.mostAtOnce =
        std::max(registry.mostAtOnce, static_cast<int32_t>(registry.instances.size()));
    return id;
  } catch (const std::exception&) {
    return 0;
  }
}

int32_t QuickPDFLoadFromFile(int32_t instance, const char16_t* fileName, const char16_t* password) {
  return WithInstance(
      instance, [&](PdfInstance& pdf) { return pdf.Load(Utf8(fileName), Utf8(password)) ? 1 : 0; });
}

int32_t QuickPDFPageCount(int32_t instance) {
  return WithInstance(instance, [](PdfInstance& pdf) {
    auto* selected = pdf.Selected();
    return selected ? selected->document->PageCount() : 0;
  });
}

int32_t QuickPDFPrintOptions(int32_t instance, int32_t pageScaling, int32_t autoRotateCenter,
                             const char16_t* title) {
  return WithInstance(instance, [&](PdfInstance& pdf) {
    pdfhandler::PrintOptions options;
    options.fitToPaper = pageScaling != 0;
    options.autoRotateCenter = autoRotateCenter != 0;
    options.title = Utf8(title);
    return pdf.AddOptions(options);
  });
}

int32_t QuickPDFPrintDocument(int32_t instance, const char16_t* printerName, int32_t firstPage,
                              int32_t lastPage, int32_t options) {
  return WithInstance(instance, [&](PdfInstance& pdf) {
    auto* selected = pdf.Selected();
    const auto* chosen = pdf.Options(options);
    // Answers 0 when nothing is loaded, or when the options id was not made by
    // QuickPDFPrintOptions on this instance.
    if (!selected || !chosen) return 0;
    return pdfhandler::PrintPdfDirect(selected->path, Utf8(printerName), firstPage, lastPage,
                                      *chosen);
  });
}

int32_t QuickPDFGetDocumentID(int32_t instance, int32_t index) {
  return WithInstance(instance, [&](PdfInstance& pdf) { return pdf.DocumentId(index); });
}

int32_t QuickPDFRemoveDocument(int32_t instance, int32_t documentId) {
  return WithInstance(instance, [&](PdfInstance& pdf) { return pdf.Remove(documentId) ? 1 : 0; });
}

int32_t QuickPDFReleaseLibrary(int32_t instance) {
  try {
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    // Erasing destroys the instance together with its documents, renderers and option sets. A
    // second release of the same id gives 0.
    return registry.instances.erase(instance) == 1 ? 1 : 0;
  } catch (const std::exception&) {
    return 0;
  }
}

int32_t QuickPDFRenderPageToTIFF(int32_t instance, int32_t page, int32_t dpi,
                                 const char16_t* fileName) {
  return WithInstance(instance, [&](PdfInstance& pdf) {
    auto* selected = pdf.Selected();
    // Pages outside 1 to the page count and dpi outside 1 to 2400 are refused before anything is
    // rendered.
    if (!selected || page < 1 || page > selected->document->PageCount() || dpi < 1 || dpi > 2400)
      return 0;
    // The renderer is made once per document and kept in it for later pages until the document is
    // removed.
    if (!selected->renderer) selected->renderer = selected->document->NewRenderer();
    if (!selected->renderer) return 0;
    return pdfrender::WritePageTiff(*selected->renderer, page - 1, dpi, Utf8(fileName), nullptr)
               ? 1
               : 0;
  });
}

int32_t QuickPDFInstanceCount(int32_t mostAtOnce) {
  Registry& registry = TheRegistry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  // Any nonzero argument asks for the high-water mark; 0 asks for the instances alive now.
  return mostAtOnce ? registry.mostAtOnce : static_cast<int32_t>(registry.instances.size());
}
