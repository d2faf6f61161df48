#pragma once
// Hand-written PDFs for the tests. Depends on the standard library alone, so that programs built
// for another platform (the Windows libraries' smoke test) share it.
#include <string>
#include <vector>

// A PDF of the given objects, numbered from 1 with the catalog first, and a correct
// cross-reference table.
std::string PdfFromObjects(const std::vector<std::string>& objects);
