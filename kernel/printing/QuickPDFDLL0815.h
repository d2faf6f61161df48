#pragma once
// The SQ PDF engine as loaded from "pdfhandler.bin" at each start of scanning: the library, its
// entry points resolved by name ("QuickPDF" + function name) and one library instance.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/SharedLibrary.h"

class QuickPDFDLL0815 {
 public:
  // Loads the library at libraryPath (8-bit text), resolves every entry point and creates an
  // instance. A missing, refused or incomplete library is recorded in LoadFailed; every call then
  // returns 0.
  explicit QuickPDFDLL0815(const std::string& libraryPath);
  // Releases the instance (when its identifier is greater than 0), then unloads the library.
  ~QuickPDFDLL0815();
  QuickPDFDLL0815(const QuickPDFDLL0815&) = delete;
  QuickPDFDLL0815& operator=(const QuickPDFDLL0815&) = delete;

  bool LoadFailed() const { return loadFailed_; }
  int32_t InstanceID() const { return instanceId_; }
  // Why the library file was not trusted to be loaded; empty when that was not the reason.
  const std::string& TrustRefusal() const { return trustRefusal_; }

  int32_t LoadFromFile(const std::u16string& fileName, const std::u16string& password);
  int32_t PageCount();
  int32_t PrintOptions(int32_t pageScaling, int32_t autoRotateCenter, const std::u16string& title);
  int32_t PrintDocument(const std::u16string& printerName, int32_t firstPage, int32_t lastPage,
                        int32_t options);
  int32_t GetDocumentID(int32_t index);
  int32_t RemoveDocument(int32_t documentId);
  // Renders a page (1-based) of the loaded document into a TIFF file with its resolution.
  int32_t RenderPageToTIFF(int32_t page, int32_t dpi, const std::u16string& fileName);

 private:
  template <typename F>
  bool Resolve(const char* name, F& entry);

  std::unique_ptr<platform::SharedLibrary> library_;
  bool loadFailed_ = false;
  int32_t instanceId_ = 0;
  std::string trustRefusal_;

  int32_t (*createLibrary_)() = nullptr;
  int32_t (*loadFromFile_)(int32_t, const char16_t*, const char16_t*) = nullptr;
  int32_t (*pageCount_)(int32_t) = nullptr;
  int32_t (*printOptions_)(int32_t, int32_t, int32_t, const char16_t*) = nullptr;
  int32_t (*printDocument_)(int32_t, const char16_t*, int32_t, int32_t, int32_t) = nullptr;
  int32_t (*getDocumentID_)(int32_t, int32_t) = nullptr;
  int32_t (*removeDocument_)(int32_t, int32_t) = nullptr;
  int32_t (*releaseLibrary_)(int32_t) = nullptr;
  int32_t (*renderPageToTIFF_)(int32_t, int32_t, int32_t, const char16_t*) = nullptr;
};
