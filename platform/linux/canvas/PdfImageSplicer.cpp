#include "canvas/PdfImageSplicer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>

#include "platform/StripChecksum.h"

namespace platform {
namespace {

// The stand-in: SOI, a comment naming the picture, a baseline frame header giving its size and
// colours, EOI. cairo reads the frame header for the image dictionary and embeds the bytes.
constexpr char kMarker[] = "\xFF\xD8\xFF\xFE\x00\x18SWIMG-";
constexpr std::size_t kMarkerSize = sizeof kMarker - 1;
constexpr std::size_t kTokenSize = 16;
// cairo's output held back so that an image object's dictionary is still at hand when its data
// (the stand-in) arrives; a dictionary is a few hundred bytes.
constexpr std::size_t kKeep = 4096;

std::string Hex(unsigned long long value, int digits) {
  char text[24];
  std::snprintf(text, sizeof text, "%0*llx", digits, value);
  return std::string(text).substr(0, static_cast<std::size_t>(digits));
}

// Removes "/Length N 0 R" (cairo writes the length as an object of its own after the data).
bool DropIndirectLength(std::string& entries) {
  const std::size_t at = entries.find("/Length ");
  if (at == std::string::npos) return false;
  const std::size_t end = entries.find(" 0 R", at);
  if (end == std::string::npos) return false;
  for (std::size_t i = at + 8; i < end; ++i) {
    if (entries[i] < '0' || entries[i] > '9') return false;
  }
  entries.erase(at, end + 4 - at);
  return true;
}

}  // namespace

PdfImageSplicer::PdfImageSplicer(Sink sink) : sink_(std::move(sink)) {
  // Unguessable, so that no picture of a print file can name a stand-in of ours.
  std::random_device random;
  salt_ = Hex(random(), 8);
}

std::string PdfImageSplicer::StandIn(const FlateImage& image) {
  if (image.width <= 0 || image.height <= 0 || image.width > 0xFFFF || image.height > 0xFFFF ||
      FlateRowBytes(image.width, image.colors, image.bits, image.predictor) == 0 ||
      !(image.data || image.inFile)) {
    return {};
  }
  const std::string token = salt_ + Hex(++counter_, 8);
  std::string s(kMarker, kMarkerSize);
  s += token;
  const int frameLength = 8 + 3 * image.colors;
  const unsigned char frame[] = {0xFF,
                                 0xC0,
                                 0,
                                 static_cast<unsigned char>(frameLength),
                                 8,
                                 static_cast<unsigned char>(image.height >> 8),
                                 static_cast<unsigned char>(image.height & 0xFF),
                                 static_cast<unsigned char>(image.width >> 8),
                                 static_cast<unsigned char>(image.width & 0xFF),
                                 static_cast<unsigned char>(image.colors)};
  s.append(reinterpret_cast<const char*>(frame), sizeof frame);
  for (int c = 1; c <= image.colors; ++c) {
    s += static_cast<char>(c);
    s += '\x11';
    s += '\0';
  }
  s += "\xFF\xD9";
  images_[token] = Pending{image, s.size()};
  return s;
}

bool PdfImageSplicer::Fail(const std::string& why) {
  if (error_.empty()) error_ = why;
  return false;
}

bool PdfImageSplicer::Forward(const char* data, std::size_t size) {
  if (size == 0) return true;
  if (!sink_(reinterpret_cast<const unsigned char*>(data), size)) return false;
  written_ += static_cast<long long>(size);
  return true;
}

bool PdfImageSplicer::ForwardPending(std::size_t count) {
  if (!Forward(held_.data(), count)) return false;
  held_.erase(0, count);
  heldAt_ += static_cast<long long>(count);
  markerScan_ = markerScan_ > count ? markerScan_ - count : 0;
  return true;
}

void PdfImageSplicer::EndFollows() {
  endHeld_ = true;
}

bool PdfImageSplicer::Write(const unsigned char* data, std::size_t size) {
  if (!error_.empty()) return false;
  held_.append(reinterpret_cast<const char*>(data), size);
  // Small writes are gathered: the search runs once per few kilobytes. While a picture waits for
  // its stand-in, each write is searched: cairo writes a page's objects when the page ends, a few
  // hundred bytes of them, and a page's picture (megabytes) is let go as soon as its object passes.
  if (images_.empty() && held_.size() < 2 * kKeep) return true;
  return Scan(false);
}

bool PdfImageSplicer::Scan(bool atEnd) {
  for (;;) {
    const std::size_t marker = held_.find(kMarker, markerScan_, kMarkerSize);
    if (marker == std::string::npos) break;
    if (held_.size() < marker + kMarkerSize + kTokenSize) {
      markerScan_ = marker;
      if (atEnd) return Fail("the print document ends inside a picture");
      return true;
    }
    const std::string token = held_.substr(marker + kMarkerSize, kTokenSize);
    const auto found = images_.find(token);
    if (found == images_.end()) {
      if (token.compare(0, salt_.size(), salt_) == 0) {
        return Fail("a picture was written into the print document twice");
      }
      markerScan_ = marker + 1;  // not ours: a picture that happens to look alike
      continue;
    }
    if (held_.size() < marker + found->second.standInSize) {
      markerScan_ = marker;
      if (atEnd) return Fail("the print document ends inside a picture");
      return true;
    }
    if (!Splice(marker, token)) return false;
  }
  if (!endHeld_ && !atEnd && held_.size() > kKeep) {
    if (!ForwardPending(held_.size() - kKeep)) return false;
  }
  markerScan_ = held_.size() >= kMarkerSize ? held_.size() - kMarkerSize + 1 : 0;
  if (!atEnd) return true;
  return FinishCrossReferences();
}

bool PdfImageSplicer::Splice(std::size_t standInAt, const std::string& token) {
  const Pending pending = images_.at(token);
  images_.erase(token);
  constexpr char kStream[] = "stream\n";
  constexpr std::size_t kStreamSize = sizeof kStream - 1;
  if (standInAt < kStreamSize || held_.compare(standInAt - kStreamSize, kStreamSize, kStream) != 0)
    return Fail("a picture's data stands where no image object began");
  const std::size_t dictEnd = held_.rfind(">>", standInAt - kStreamSize);
  std::size_t dictBegin = dictEnd == std::string::npos ? dictEnd : held_.rfind(" obj\n<<", dictEnd);
  if (dictBegin == std::string::npos) return Fail("a picture's image object could not be read");
  dictBegin += 5;  // at "<<"
  std::string entries = held_.substr(dictBegin + 2, dictEnd - dictBegin - 2);
  const std::size_t filter = entries.find("/Filter /DCTDecode");
  if (!DropIndirectLength(entries) || filter == std::string::npos ||
      entries.find("/BitsPerComponent 8") == std::string::npos) {
    return Fail("a picture's image object could not be read");
  }
  std::string flate = "/Filter /FlateDecode";
  if (pending.image.predictor == 2) {
    flate += "\n   /DecodeParms << /Predictor 2 /Colors " + std::to_string(pending.image.colors) +
             " /BitsPerComponent 8 /Columns " + std::to_string(pending.image.width) + " >>";
  }
  entries.replace(entries.find("/Filter /DCTDecode"), 18, flate);
  if (pending.image.bits == 1) {
    entries.replace(entries.find("/BitsPerComponent 8"), 19, "/BitsPerComponent 1");
  }
  const FlateImage& image = pending.image;
  const std::size_t size =
      image.data ? image.data->size() : static_cast<std::size_t>(image.inFile->size);
  const std::string head = "<< /Length " + std::to_string(size) + "\n" + entries + ">>\nstream\n";
  if (!Forward(held_.data(), dictBegin) || !Forward(head.data(), head.size())) return false;
  if (image.data) {
    if (!Forward(image.data->data(), size)) return false;
  } else {
    // Read from its file a piece at a time; damage shows at the last piece and fails the
    // document before it is complete.
    const Result<void> streamed = StreamStrip(
        *image.inFile, [this](const char* data, std::size_t n) { return Forward(data, n); });
    if (!streamed)
      return streamed.error().code == ErrorCode::Refused ? false : Fail(streamed.error().text);
  }
  const std::size_t replaced = standInAt + pending.standInSize;
  const long long added =
      static_cast<long long>(head.size() + size) - static_cast<long long>(replaced - dictBegin);
  const long long total = (shifts_.empty() ? 0 : shifts_.back().delta) + added;
  shifts_.push_back(Shift{heldAt_ + static_cast<long long>(replaced), total});
  held_.erase(0, replaced);
  heldAt_ += static_cast<long long>(replaced);
  markerScan_ = 0;
  return true;
}

long long PdfImageSplicer::NewOffset(long long original) const {
  auto after = std::upper_bound(shifts_.begin(), shifts_.end(), original,
                                [](long long value, const Shift& s) { return value < s.from; });
  return after == shifts_.begin() ? original : original + std::prev(after)->delta;
}

bool PdfImageSplicer::FinishCrossReferences() {
  // cairo ends the document with "startxref\n<offset>\n%%EOF\n", after all data of pictures: that
  // offset in cairo's output, never a search through it, says where the table is (pictures pass
  // through unread, and their data may hold anything).
  constexpr char kEnd[] = "\n%%EOF\n";
  constexpr std::size_t kEndSize = sizeof kEnd - 1;
  constexpr char kStartXref[] = "startxref\n";
  constexpr std::size_t kStartXrefSize = sizeof kStartXref - 1;
  std::string& t = held_;
  if (t.size() < kEndSize || t.compare(t.size() - kEndSize, kEndSize, kEnd) != 0)
    return Fail("the print document does not end with a trailer");
  const std::size_t numberEnd = t.size() - kEndSize;
  std::size_t numberAt = numberEnd;
  while (numberAt > 0 && numberEnd - numberAt < 18 && t[numberAt - 1] >= '0' &&
         t[numberAt - 1] <= '9')
    --numberAt;
  if (numberAt == numberEnd || numberAt < kStartXrefSize ||
      t.compare(numberAt - kStartXrefSize, kStartXrefSize, kStartXref) != 0)
    return Fail("the print document does not end with a trailer");
  const long long tableAt = std::stoll(t.substr(numberAt, numberEnd - numberAt));
  if (tableAt < heldAt_ || tableAt - heldAt_ >= static_cast<long long>(numberAt) ||
      t.compare(static_cast<std::size_t>(tableAt - heldAt_), 5, "xref\n") != 0)
    return Fail("the cross-reference table is not where the trailer says");
  const std::size_t tableStart = static_cast<std::size_t>(tableAt - heldAt_);
  // Sections of "first count" lines, each followed by count 20-byte entries
  // "oooooooooo ggggg n \n"; then the trailer's dictionary.
  std::size_t pos = tableStart + 5;
  for (;;) {
    const std::size_t lineEnd = t.find('\n', pos);
    if (lineEnd == std::string::npos || lineEnd >= numberAt)
      return Fail("the cross-reference table is incomplete");
    if (t.compare(pos, 7, "trailer") == 0) break;
    long long first = 0, count = 0;
    if (std::sscanf(t.c_str() + pos, "%lld %lld", &first, &count) != 2 || count < 0)
      return Fail("the cross-reference table could not be read");
    pos = lineEnd + 1;
    for (long long i = 0; i < count; ++i, pos += 20) {
      if (pos + 20 > numberAt) return Fail("the cross-reference table is incomplete");
      if (t[pos + 17] != 'n') continue;
      const long long offset = std::strtoll(t.c_str() + pos, nullptr, 10);
      char text[16];
      std::snprintf(text, sizeof text, "%010lld", NewOffset(offset));
      if (std::strlen(text) != 10) return Fail("the print document is too large");
      std::memcpy(&t[pos], text, 10);
    }
  }
  // Nothing is spliced in after the table: it lands behind all that was passed on and held.
  t.replace(numberAt, numberEnd - numberAt,
            std::to_string(written_ + static_cast<long long>(tableStart)));
  return ForwardPending(t.size());
}

bool PdfImageSplicer::Finish() {
  if (!error_.empty()) return false;
  return Scan(true);
}

}  // namespace platform
