/*
 * Wraps a PDF engine held in a shared library. The constructor loads the library through the
 * platform's trusted loader, looks up each entry point by its prefixed name and creates one engine
 * instance, whose identifier every later call passes first. Any load or lookup failure sets
 * loadFailed_, after which each wrapper returns 0 without calling into the library. The destructor
 * releases the instance before the library is unloaded.
 */
#include "printing/QuickPDFDLL0815.h"

#include "platform/Text.h"

template <typename F>
bool QuickPDFDLL0815::Resolve(const char* name, F& entry) {
  // The looked-up name is the prefix plus the given one, so "PageCount" is found as
  // "QuickPDFPageCount"; a missing symbol leaves entry null and gives false.
  entry = reinterpret_cast<F>(library_->Find(std::string("QuickPDF") + name));
  return entry != nullptr;
}

QuickPDFDLL0815::QuickPDFDLL0815(const std::string& libraryPath) {
  platform::Result<std::unique_ptr<platform::SharedLibrary>> loaded =
      platform::SharedLibrary::LoadTrusted(platform::CodePageToUtf8(libraryPath));
  if (!loaded) {
    // Only a refusal by the trust check keeps its text; any other load failure leaves
    // trustRefusal_ empty.
    if (loaded.error().code == platform::ErrorCode::Untrusted) trustRefusal_ = loaded.error().text;
    loadFailed_ = true;
    return;
  }
  library_ = std::move(*loaded);
  // Every entry point must be there; a library with one missing is not used at all.
  const bool resolved =
      Resolve("CreateLibrary", createLibrary_) & Resolve("LoadFromFile", loadFromFile_) &
      Resolve("PageCount", pageCount_) & Resolve("PrintOptions", printOptions_) &
      Resolve("PrintDocument", printDocument_) & Resolve("GetDocumentID", getDocumentID_) &
      Resolve("RemoveDocument", removeDocument_) & Resolve("ReleaseLibrary", releaseLibrary_) &
      Resolve("RenderPageToTIFF", renderPageToTIFF_);
  if (!resolved) {
    loadFailed_ = true;
    return;
  }
  instanceId_ = createLibrary_();
}

QuickPDFDLL0815::~QuickPDFDLL0815() {
  // library_ is a member, so it is destroyed only after this body has run, and releaseLibrary_
  // still points into a loaded library here.
  if (!loadFailed_ && instanceId_ > 0) releaseLibrary_(instanceId_);
}

int32_t QuickPDFDLL0815::LoadFromFile(const std::u16string& fileName,
                                      const std::u16string& password) {
  return loadFailed_ ? 0 : loadFromFile_(instanceId_, fileName.c_str(), password.c_str());
}

int32_t QuickPDFDLL0815::PageCount() {
  return loadFailed_ ? 0 : pageCount_(instanceId_);
}

int32_t QuickPDFDLL0815::PrintOptions(int32_t pageScaling, int32_t autoRotateCenter,
                                      const std::u16string& title) {
  return loadFailed_ ? 0 : printOptions_(instanceId_, pageScaling, autoRotateCenter, title.c_str());
}

int32_t QuickPDFDLL0815::PrintDocument(const std::u16string& printerName, int32_t firstPage,
                                       int32_t lastPage, int32_t options) {
  return loadFailed_
             ? 0
             : printDocument_(instanceId_, printerName.c_str(), firstPage, lastPage, options);
}

int32_t QuickPDFDLL0815::GetDocumentID(int32_t index) {
  return loadFailed_ ? 0 : getDocumentID_(instanceId_, index);
}

int32_t QuickPDFDLL0815::RemoveDocument(int32_t documentId) {
  return loadFailed_ ? 0 : removeDocument_(instanceId_, documentId);
}

int32_t QuickPDFDLL0815::RenderPageToTIFF(int32_t page, int32_t dpi,
                                          const std::u16string& fileName) {
  return loadFailed_ ? 0 : renderPageToTIFF_(instanceId_, page, dpi, fileName.c_str());
}
