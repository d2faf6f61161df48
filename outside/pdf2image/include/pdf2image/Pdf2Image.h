#pragma once
// The HQ PDF engine's entry points.
#include <cstdint>

#define PDF2IMAGE_EXPORT __attribute__((visibility("default")))

extern "C" {

// The conversion: a command line as 8-bit text in the locale's character set, then two reserved
// arguments that are 0. Options: -d <dpi>, -o "<output folder>", --prefix <name>, --multipage (all
// pages into <folder>/<name>.tif; otherwise one file <folder>/<name><page>.tif per page), -f tif,
// and the input PDF's path; paths may be enclosed in double quotes. Returns 0 when every file was
// written; on failure no output file exists.
PDF2IMAGE_EXPORT int32_t Pdf2ImageConvert(const char* commandLine, int32_t reserved1,
                                          int32_t reserved2);
}
