#pragma once
// One library instance: its loaded documents and print option sets.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "pdfhandler/DirectPrint.h"
#include "pdfrender/PdfDocument.h"

namespace pdfhandler {

struct LoadedDocument {
  int32_t id = 0;
  std::string path;  // UTF-8
  std::unique_ptr<pdfrender::PdfDocument> document;
  std::unique_ptr<pdfrender::PageRenderer> renderer;  // made at the first page rendered
};

class PdfInstance {
 public:
  bool Load(const std::string& path, const std::string& password);
  // The selected document: the one loaded last; nullptr when none is loaded.
  LoadedDocument* Selected();
  int32_t DocumentId(int32_t index) const;
  bool Remove(int32_t documentId);
  int32_t AddOptions(const PrintOptions& options);
  const PrintOptions* Options(int32_t id) const;

 private:
  std::vector<std::unique_ptr<LoadedDocument>> documents_;
  std::map<int32_t, PrintOptions> options_;
  int32_t nextDocumentId_ = 1;
  int32_t nextOptionsId_ = 1;
};

}  // namespace pdfhandler
