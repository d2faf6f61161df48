/*
 * Keeps, per path, the identity and limits a document went over.
 */
#include "printing/OverLimitDocuments.h"

void OverLimitDocuments::Remember(const std::string& path, const platform::FileIdentity& identity,
                                  const DocumentLimits& limits) {
  entries_[path] = {identity, limits};
}

bool OverLimitDocuments::Unchanged(const std::string& path, const DocumentLimits& limits) {
  const auto found = entries_.find(path);
  if (found == entries_.end()) return false;
  // The identity is read fresh from the path at each call; any mismatch drops the entry, so it is
  // tried again.
  if (found->second.limits == limits && platform::IdentityOf(path) == found->second.identity)
    return true;
  entries_.erase(found);
  return false;
}
