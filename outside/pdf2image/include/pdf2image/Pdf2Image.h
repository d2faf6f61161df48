#pragma once
// The HQ PDF engine's entry points.
#include <cstdint>

#if defined(_WIN32) && defined(PDF2IMAGE_BUILDING)
#define PDF2IMAGE_EXPORT __declspec(dllexport)
#elif defined(_WIN32)
#define PDF2IMAGE_EXPORT __declspec(dllimport)
#else
#define PDF2IMAGE_EXPORT __attribute__((visibility("default")))
#endif

extern "C" {

// The conversion: a command line as 8-bit text in the locale's character set, then two reserved
// arguments that are 0. Options: -d <dpi>, -o "<output folder>", --prefix <name>, --multipage (all
// pages into <folder>/<name>.tif; otherwise one file <folder>/<name><page>.tif per page), -f tif,
// and the input PDF's path; paths may be enclosed in double quotes. Returns 0 when every file was
// written; on failure no output file exists.
PDF2IMAGE_EXPORT int32_t Pdf2ImageConvert(const char* commandLine, int32_t reserved1,
                                          int32_t reserved2);

// Told how far a followed conversion has come; returns 0 to stop it (it then fails), else 1.
typedef int32_t (*Pdf2ImagePagesWritten)(void* context, int32_t pagesWritten, int32_t pageCount);

// The same conversion, followed page by page, so that a caller can print the first pages while
// the later ones are rendered: pagesWritten is called once with 0 pages before the first page,
// then after each page is complete (in page order, on a thread of the conversion). With
// --multipage the file is under its name from the start and holds every page reported so far;
// otherwise each reported page's file exists. On failure no output file remains.
PDF2IMAGE_EXPORT int32_t Pdf2ImageConvertFollowed(const char* commandLine,
                                                  Pdf2ImagePagesWritten pagesWritten,
                                                  void* context);
}
