/*
 * Fills a page note's variables with today's date, the page number, the page count and the
 * document name.
 */
#include "printing/TextNote.h"

#include "platform/Text.h"

namespace {

// Only the first match is replaced; a note without the variable is returned unchanged.
void ReplaceFirst(std::u16string& text, std::u16string_view variable, const std::u16string& value) {
  std::size_t at = text.find(variable);
  if (at != std::u16string::npos) text.replace(at, variable.size(), value);
}

std::u16string Decimal(int64_t value) {
  return platform::Utf8ToUtf16(std::to_string(value));
}

}  // namespace

std::u16string NoteDate(const platform::LocalDateTime& when) {
  std::string year = std::to_string(when.year);
  while (year.size() < 4) year.insert(0, "0");
  return Decimal(when.day) + u"." +
         platform::CodePageToUtf16(platform::AbbreviatedMonthName(when.month)) + u" " +
         platform::Utf8ToUtf16(year);
}

std::u16string ExpandTextNote(std::u16string note, int32_t page, int32_t pageCount,
                              const std::u16string& documentName) {
  ReplaceFirst(note, u"<D>", NoteDate(platform::Now()));
  ReplaceFirst(note, u"<P>", Decimal(page));
  ReplaceFirst(note, u"<A>", Decimal(pageCount));
  // Replaced last, so a document name containing "<P>" or another variable stays as written.
  ReplaceFirst(note, u"<N>", documentName);
  return note;
}
