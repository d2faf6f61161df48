#pragma once
// Compressed page images into the PDF that cairo writes. cairo embeds only JPEG, JPEG 2000, JBIG2
// and CCITT data as it is; anything else it decodes and compresses again, on one core and at its
// own (slow) level. A picture that already holds Flate data is therefore given to cairo with a
// small stand-in (a JPEG header naming the picture), and the splicer, which sits between cairo
// and the spooler, puts the picture's own data and dictionary in place of the stand-in's and
// moves the cross-reference offsets behind it by the bytes it added. The document still streams:
// only a few kilobytes are held back, and the document's end after its last page (fonts, page
// tree, cross-reference table), whose trailer says where the table is.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/Bitmap.h"

namespace platform {

// An image compressed with Flate (zlib format), rows top to bottom (EncodedImage).
struct FlateImage {
  int width = 0;
  int height = 0;
  int colors = 3;     // 1 grey, 3 RGB
  int bits = 8;       // per sample; 1 for grey of only black and white
  int predictor = 1;  // 1 none, 2 horizontal differences (TIFF predictor 2)
  std::shared_ptr<const std::string> data;
  std::shared_ptr<const StripInFile> inFile;  // instead of data: read while it goes in
};

class PdfImageSplicer {
 public:
  // Receives the document; false stops it.
  using Sink = std::function<bool(const unsigned char* data, std::size_t size)>;
  explicit PdfImageSplicer(Sink sink);

  // The bytes to hand cairo as the picture's JPEG data; empty when the image cannot be named so
  // (larger than a JPEG header can describe), and cairo then has to compress the pixels itself.
  std::string StandIn(const FlateImage& image);

  // cairo's output. False when the sink refused it or a stand-in could not be replaced (then
  // Error() says why).
  bool Write(const unsigned char* data, std::size_t size);
  // cairo writes the document's end from now on (every page has been written): everything is
  // held back until Finish, so that the cross-reference table is at hand when the trailer names
  // its place.
  void EndFollows();
  // After cairo has finished the document: the rest of it, with its cross-reference table
  // corrected.
  bool Finish();
  const std::string& Error() const { return error_; }

 private:
  bool Forward(const char* data, std::size_t size);
  bool ForwardPending(std::size_t count);
  bool Splice(std::size_t standInAt, const std::string& token);
  bool Scan(bool atEnd);
  bool FinishCrossReferences();
  long long NewOffset(long long original) const;
  bool Fail(const std::string& why);

  struct Pending {
    FlateImage image;
    std::size_t standInSize = 0;
  };
  struct Shift {
    long long from;   // original offset from which on it applies
    long long delta;  // bytes added before that offset in all
  };

  Sink sink_;
  std::string salt_;
  unsigned long long counter_ = 0;
  std::map<std::string, Pending> images_;
  std::string held_;            // cairo's bytes not yet passed on
  long long heldAt_ = 0;        // cairo's offset of held_[0]
  long long written_ = 0;       // bytes passed on
  std::size_t markerScan_ = 0;  // where the next search in held_ starts
  bool endHeld_ = false;        // the document's end is coming: hold everything
  std::vector<Shift> shifts_;
  std::string error_;
};

}  // namespace platform
