/*
 * Keeps one instance's documents in loading order, and the last one loaded is the selected one.
 * Its print option sets are kept in a map keyed by id. Document ids and option ids come from
 * separate counters that start at 1 and are never reused within the instance.
 */
#include "pdfhandler/PdfInstance.h"

#include <algorithm>

namespace pdfhandler {

namespace {
// One document at a time needs little cache: the engine prints one job after the other.
constexpr std::size_t kStoreBytes = 24u << 20;
}  // namespace

bool PdfInstance::Load(const std::string& path, const std::string& password) {
  auto document = pdfrender::PdfDocument::Open(path, password, kStoreBytes, nullptr);
  if (!document) return false;
  auto loaded = std::make_unique<LoadedDocument>();
  loaded->id = nextDocumentId_++;
  loaded->path = path;
  loaded->document = std::move(document);
  documents_.push_back(std::move(loaded));
  return true;
}

LoadedDocument* PdfInstance::Selected() {
  return documents_.empty() ? nullptr : documents_.back().get();
}

int32_t PdfInstance::DocumentId(int32_t index) const {
  // index is 1-based, so index 1 gives the first document still loaded.
  if (index < 1 || static_cast<std::size_t>(index) > documents_.size()) return 0;
  return documents_[static_cast<std::size_t>(index) - 1]->id;
}

// Removing the last document makes the one before it selected; with none left, Selected gives
// nullptr.
bool PdfInstance::Remove(int32_t documentId) {
  auto it = std::find_if(documents_.begin(), documents_.end(),
                         [&](const auto& d) { return d->id == documentId; });
  if (it == documents_.end()) return false;
  documents_.erase(it);
  return true;
}

int32_t PdfInstance::AddOptions(const PrintOptions& options) {
  const int32_t id = nextOptionsId_++;
  options_[id] = options;
  return id;
}

const PrintOptions* PdfInstance::Options(int32_t id) const {
  auto it = options_.find(id);
  return it == options_.end() ? nullptr : &it->second;
}

}  // namespace pdfhandler
