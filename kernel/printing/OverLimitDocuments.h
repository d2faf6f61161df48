#pragma once
// Documents that went over a limit of the settings stay in their folders. Tried again at every
// pass, one of them would hold every channel for as long as its limit allows, pass after pass: it
// is tried again only when another file lies under its name, or when the limits change.
#include <map>
#include <string>

#include "platform/FolderRights.h"
#include "printing/DocumentLimits.h"

class OverLimitDocuments {
 public:
  void Remember(const std::string& path, const platform::FileIdentity& identity,
                const DocumentLimits& limits);
  // True when the file at path is the one remembered, and the limits are those it went over.
  bool Unchanged(const std::string& path, const DocumentLimits& limits);

 private:
  struct Entry {
    platform::FileIdentity identity;
    DocumentLimits limits;
  };
  std::map<std::string, Entry> entries_;
};
