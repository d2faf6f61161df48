/*
 * Writes pre-encoded pages into a TIFF through libtiff, using a fresh file created beside the
 * target path. Create opens that file and routes libtiff's errors into error_. With Growing
 * placement, Create moves the file under the target name at once. WritePage appends one directory
 * per page with a single raw strip. Commit flushes and, if the file is still under its scratch
 * name, renames it into place. Any failure, or destruction before Commit, goes through Discard,
 * which removes whatever file tempPath_ still names.
 */
#include "pdfrender/TiffPageWriter.h"

#include <tiffio.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "FreshFile.h"
#include "platform/Files.h"
#include "platform/StripChecksum.h"

namespace pdfrender {

// Owns libtiff's handle and its open options; the destructor closes the TIFF before freeing the
// options it was opened with.
struct TiffPageWriter::Handle {
  TIFF* tiff = nullptr;
  TIFFOpenOptions* options = nullptr;
  ~Handle() {
    if (tiff) TIFFClose(tiff);
    if (options) TIFFOpenOptionsFree(options);
  }
};

namespace {

// Formats into a fixed 512-byte buffer, so longer messages are cut short; each error overwrites
// the previous one in the string passed as user data.
int KeepError(TIFF*, void* user, const char* module, const char* format, va_list args) {
  char text[512];
  std::vsnprintf(text, sizeof text, format, args);
  auto* error = static_cast<std::string*>(user);
  *error = std::string(module ? module : "TIFF") + ": " + text;
  return 1;
}

// Warnings are dropped; only errors reach error_.
int IgnoreWarning(TIFF*, void*, const char*, const char*, va_list) {
  return 1;
}

}  // namespace

std::unique_ptr<TiffPageWriter> TiffPageWriter::Create(const std::string& path, bool bigTiff,
                                                       std::string* error, Placement placement) {
  std::unique_ptr<TiffPageWriter> writer(new TiffPageWriter());
  writer->path_ = path;
  // A fresh name of our own, so a planted file or link under a guessable name is never written
  // through.
  const std::optional<FreshFile> file = CreateFreshFile(path, error);
  if (!file) return nullptr;
  writer->tempPath_ = file->path;
  writer->tiff_ = std::make_unique<Handle>();
  writer->tiff_->options = TIFFOpenOptionsAlloc();
  // The writer lives on the heap, so the address of error_ stays valid for the handle's whole
  // life.
  TIFFOpenOptionsSetErrorHandlerExtR(writer->tiff_->options, KeepError, &writer->error_);
  TIFFOpenOptionsSetWarningHandlerExtR(writer->tiff_->options, IgnoreWarning, nullptr);
  writer->tiff_->tiff = TIFFFdOpenExt(file->descriptor, writer->tempPath_.c_str(),
                                      bigTiff ? "w8" : "w", writer->tiff_->options);
  if (!writer->tiff_->tiff) {
    // Only on this path is the descriptor closed here; once opened, it belongs to the TIFF handle.
    CloseFreshFile(*file);
    if (error) *error = "cannot write TIFF " + writer->tempPath_ + ": " + writer->error_;
    writer->Discard();
    return nullptr;
  }
  if (placement == Placement::Growing) {
    if (!RenameReplacing(writer->tempPath_, path, error)) {
      writer->Discard();
      return nullptr;
    }
    // From now on, Discard removes the file under path itself, and Commit skips its rename because
    // tempPath_ equals path_.
    writer->tempPath_ = path;
  }
  return writer;
}

// A writer destroyed before a successful Commit removes its file.
TiffPageWriter::~TiffPageWriter() {
  Discard();
}

void TiffPageWriter::Discard() {
  tiff_.reset();
  if (!tempPath_.empty()) {
    // A page file that stays is a scratch file the next conversion's name replaces.
    (void)platform::RemoveFile(tempPath_);
    tempPath_.clear();
  }
}

bool TiffPageWriter::WritePage(const EncodedPage& page, int pageNumber, int pageCount) {
  // Null after Commit, or when Create failed partway.
  TIFF* t = tiff_ ? tiff_->tiff : nullptr;
  if (!t) return false;
  const float resolution = static_cast<float>(page.dpi);
  const bool grey = page.samples == 1;
  // The chain stops at the first tag libtiff rejects, and KeepError has usually recorded why.
  bool ok = TIFFSetField(t, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE) &&
            TIFFSetField(t, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(page.width)) &&
            TIFFSetField(t, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(page.height)) &&
            TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, static_cast<uint16_t>(page.bits)) &&
            TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, grey ? 1 : 3) &&
            TIFFSetField(t, TIFFTAG_PHOTOMETRIC, grey ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB) &&
            TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) &&
            TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE) &&
            TIFFSetField(t, TIFFTAG_PREDICTOR,
                         page.predictor == 2 ? PREDICTOR_HORIZONTAL : PREDICTOR_NONE) &&
            TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, static_cast<uint32_t>(page.height)) &&
            TIFFSetField(t, TIFFTAG_XRESOLUTION, resolution) &&
            TIFFSetField(t, TIFFTAG_YRESOLUTION, resolution) &&
            TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH) &&
            TIFFSetField(t, TIFFTAG_PAGENUMBER, static_cast<uint16_t>(pageNumber),
                         static_cast<uint16_t>(pageCount)) &&
            TIFFSetField(t, TIFFTAG_SOFTWARE, "Spoolwatch pdf2image") &&
            TIFFSetField(t, TIFFTAG_IMAGEDESCRIPTION,
                         platform::StripChecksumText(page.code, page.size).c_str());
  // The strip is written raw: page.code is already Deflate data, so libtiff does not compress it
  // again.
  ok = ok && TIFFWriteRawStrip(t, 0, const_cast<uint8_t*>(page.code),
                               static_cast<tmsize_t>(page.size)) >= 0;
  // libtiff writes straight through the descriptor: once the directory is written and linked,
  // a reader that opens the file finds the whole page.
  ok = ok && TIFFWriteDirectory(t);
  // A libtiff message, if any, is kept; the fallback shows the page 1-based, so pageNumber 0 reads
  // "page 1".
  if (!ok && error_.empty()) error_ = "cannot write page " + std::to_string(pageNumber + 1);
  return ok;
}

bool TiffPageWriter::Commit() {
  if (!tiff_ || !tiff_->tiff) return false;
  TIFF* t = tiff_->tiff;
  // Cleared before closing, so the Handle destructor cannot close the same TIFF twice.
  tiff_->tiff = nullptr;
  // TIFFClose has no result: flush first so that a full disk is seen here.
  const bool flushed = TIFFFlush(t) == 1;
  TIFFClose(t);
  tiff_.reset();
  if (!flushed) {
    if (error_.empty()) error_ = "cannot finish " + tempPath_;
    Discard();
    return false;
  }
  if (tempPath_ != path_ && !RenameReplacing(tempPath_, path_, &error_)) {
    Discard();
    return false;
  }
  // Clearing it makes the destructor's Discard leave the committed file alone.
  tempPath_.clear();
  return true;
}

}  // namespace pdfrender
