#pragma once
// Hand-written PDFs for the tests. Depends on the standard library alone, so that programs built
// for another platform (the Windows libraries' smoke test) share it.
#include <cstdint>
#include <string>
#include <vector>

// A PDF of the given objects, numbered from 1 with the catalog first, and a correct
// cross-reference table.
std::string PdfFromObjects(const std::vector<std::string>& objects);

// A PDF whose page tree is a DAG, each node holding its child twice: it claims 2^levels pages in
// a few KB, all the same page.
std::string PageTreeDagPdf(int levels);
// A PDF whose one picture is a JBIG2 page of width x height dots in a stream of a few hundred
// bytes.
std::string Jbig2PagePdf(uint32_t width, uint32_t height);
