#pragma once
// The SQ PDF engine's entry points, resolved by name by the program that loads "pdfhandler.bin".
// Every entry takes the library instance first (except the creation), texts as UTF-16 and
// returns a 32-bit integer.
#include <cstdint>

#ifdef _WIN32
#define QUICKPDF_EXPORT extern "C" __declspec(dllexport)
#else
#define QUICKPDF_EXPORT extern "C" __attribute__((visibility("default")))
#endif

// A new library instance: its identifier, greater than 0.
QUICKPDF_EXPORT int32_t QuickPDFCreateLibrary();
// Loads a document and selects it: 1 when loaded, 0 when not (unreadable, damaged, no pages,
// wrong password).
QUICKPDF_EXPORT int32_t QuickPDFLoadFromFile(int32_t instance, const char16_t* fileName,
                                             const char16_t* password);
// Pages of the selected document; 0 without one.
QUICKPDF_EXPORT int32_t QuickPDFPageCount(int32_t instance);
// A set of print options: page scaling 0 none, 1 fit to the paper; auto-rotate-and-centre 0 or 1;
// the print job's title. Returns its identifier (greater than 0), 0 for an unknown instance.
QUICKPDF_EXPORT int32_t QuickPDFPrintOptions(int32_t instance, int32_t pageScaling,
                                             int32_t autoRotateCenter, const char16_t* title);
// Prints pages firstPage to lastPage of the selected document as one job on the named printer
// with the given options. The job number, or 0 when the job was not accepted.
QUICKPDF_EXPORT int32_t QuickPDFPrintDocument(int32_t instance, const char16_t* printerName,
                                              int32_t firstPage, int32_t lastPage, int32_t options);
// The identifier of the loaded document at index (1-based, in loading order); 0 when none.
QUICKPDF_EXPORT int32_t QuickPDFGetDocumentID(int32_t instance, int32_t index);
// Closes a loaded document: 1 when it was loaded.
QUICKPDF_EXPORT int32_t QuickPDFRemoveDocument(int32_t instance, int32_t documentId);
// Ends an instance and everything it holds: 1 when it existed.
QUICKPDF_EXPORT int32_t QuickPDFReleaseLibrary(int32_t instance);

// Our own: renders a page (1-based) of the selected document at dpi into a single-page TIFF file
// with that resolution stored. 1 when written; 0 leaves no file under the name.
QUICKPDF_EXPORT int32_t QuickPDFRenderPageToTIFF(int32_t instance, int32_t page, int32_t dpi,
                                                 const char16_t* fileName);
// For support and tests: the instances alive now and the most that were ever alive at once.
QUICKPDF_EXPORT int32_t QuickPDFInstanceCount(int32_t mostAtOnce);
