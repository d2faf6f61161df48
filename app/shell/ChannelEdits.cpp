/*
 * Turns the shell's channel options into checked changes of a PrintChannel record.
 * AddChannelEditOptions binds each option to an optional member of ChannelEdits, so after parsing
 * only the options actually given hold a value. OutOfRange checks those values and returns the
 * first problem. ApplyEdits writes only the given values into the record and checks nothing
 * itself, so OutOfRange has to pass first. NewChannelRecord supplies the starting record for a
 * channel being added.
 */
#include "shell/ChannelEdits.h"

#include <CLI/CLI.hpp>
#include <initializer_list>

#include "kernel/FolderPath.h"
#include "platform/Text.h"
#include "shell/ShownText.h"

namespace {

// One integer option with its accepted closed range; value refers to the optional member of the
// edits rather than holding a copy, and an empty optional is skipped.
struct IntRange {
  const std::optional<int>& value;
  const char* name;
  int low;
  int high;
};

// For "Copies", 1, 100 and 0 this reads "Copies must be 1 to 100, not 0".
std::string OutOfRangeText(const char* name, int low, int high, int value) {
  return std::string(name) + " must be " + std::to_string(low) + " to " + std::to_string(high) +
         ", not " + std::to_string(value);
}

// Texts longer than their record field would be cut; the window's fields never take more.
std::optional<std::string> TooLong(const std::optional<std::string>& text, const char* name,
                                   std::size_t characters, bool eightBit) {
  if (!text) return std::nullopt;
  // The length is counted in the unit the record field stores: code-page bytes for eight-bit
  // fields, UTF-16 code units otherwise, so a character outside the basic plane counts as two. A
  // text of 5 units against a limit of 4 gives "… holds at most 4 characters, not 5".
  std::size_t size =
      eightBit ? platform::Utf8ToCodePage(*text).size() : platform::Utf8ToUtf16(*text).size();
  if (size <= characters) return std::nullopt;
  return std::string(name) + " holds at most " + std::to_string(characters) +
         (eightBit ? " bytes" : " characters") + ", not " + std::to_string(size);
}

// Printed files moved into the root folder would land among the system's own folders.
std::optional<std::string> RootArchive(const std::optional<std::string>& folder) {
  // An absent or empty archive folder passes, so the archive can be cleared; a separator is
  // appended before asking IsRefusedScanFolder, the same form CheckInputFolder uses for the input
  // folder.
  if (!folder || folder->empty() || !IsRefusedScanFolder(platform::Utf8ToUtf16(*folder) + u'/'))
    return std::nullopt;
  return "The archive folder may not be the root folder (" + Shown(*folder) + ")";
}

// A flag changes only when its option was given, and then becomes exactly 1 or 0.
void SetFlag(const std::optional<bool>& value, uint8_t& flag) {
  if (value) flag = *value ? 1 : 0;
}

// Field is a record text field whose Set takes UTF-16; the UTF-8 option text is converted first.
template <class Field>
void SetText(const std::optional<std::string>& value, Field& field) {
  if (value) field.Set(platform::Utf8ToUtf16(*value));
}

// Same as SetText, but for fields stored as code-page bytes.
template <class Field>
void SetEightBit(const std::optional<std::string>& value, Field& field) {
  if (value) field.Set(platform::Utf8ToCodePage(*value));
}

}  // namespace

// CLI11 leaves a member empty when its option is absent, which is how OutOfRange and ApplyEdits
// tell given from not given. The IsMember checks make the parser reject any other after-print or
// note-position word, which ApplyEdits relies on.
void AddChannelEditOptions(CLI::App& command, ChannelEdits& e, bool withPlace) {
  if (withPlace) {
    command.add_option("--folder", e.folder, "input folder (made when missing)");
    command.add_option("--printer", e.printer, "CUPS queue the channel prints on");
  }
  command.add_option("--copies", e.copies, "copies of each file, 1 to 100");
  command.add_option("--interval", e.interval,
                     "seconds between two looks at the folder, 1 to 9999");
  command.add_option("--active-from", e.activeFrom,
                     "first hour of the day the channel works, 0 to 23");
  command.add_option("--active-to", e.activeTo,
                     "hour the channel stops working, 0 to 23 (equal hours: all day)");
  command.add_option("--active", e.active, "the channel is scanned: yes or no");
  command
      .add_option("--after-print", e.afterPrint, "what happens to a printed file: delete or move")
      ->check(CLI::IsMember({"delete", "move"}));
  command.add_option("--archive", e.archiveFolder, "folder that receives printed files (move)");
  command.add_option("--start-sequence", e.startSequence,
                     "control sequence sent before a raw file");
  command.add_option("--stop-sequence", e.stopSequence, "control sequence sent after a raw file");
  command.add_option("--border", e.border,
                     "white border around pictures in printer dots, 0 to 9999");
  command.add_option("--fit-to-page", e.fitToPage, "scale pictures to the page: yes or no");
  command.add_option("--landscape", e.landscape, "print pictures in landscape: yes or no");
  command.add_option("--portrait", e.portrait, "print pictures in portrait: yes or no");
  command.add_option("--never-scale", e.neverScale, "never scale pictures: yes or no");
  command.add_option("--page-width-mm", e.pageWidthMm, "printable page width in mm, 0 to 9999");
  command.add_option("--page-height-mm", e.pageHeightMm, "printable page height in mm, 0 to 9999");
  command.add_option("--text-note", e.textNote,
                     "header or footer text on picture pages (<D> <P> <A> <N>)");
  command.add_option("--note-position", e.notePosition, "where the text note goes: A to F")
      ->check(CLI::IsMember({"A", "B", "C", "D", "E", "F"}));
  command.add_option("--watermark", e.watermark, "print the watermark on picture pages: yes or no");
  command.add_option("--watermark-stretch-h", e.watermarkStretchH,
                     "stretch the watermark across: yes or no");
  command.add_option("--watermark-stretch-v", e.watermarkStretchV,
                     "stretch the watermark down: yes or no");
  command.add_option("--pdf-via-bitmap", e.pdfViaBitmap,
                     "print PDF files through a picture: yes or no");
  command.add_option("--pdf-fit", e.pdfFit, "scale PDF pages to the paper size: yes or no");
}

// Checks run in a fixed order: integer ranges first, then control characters, the root archive
// folder, and last the lengths; the first failure is the one reported.
std::optional<std::string> OutOfRange(const ChannelEdits& e) {
  for (const IntRange& r :
       {IntRange{e.copies, "Copies", 1, 100}, IntRange{e.interval, "The interval", 1, 9999},
        IntRange{e.activeFrom, "The first active hour", 0, 23},
        IntRange{e.activeTo, "The last active hour", 0, 23},
        IntRange{e.border, "The border", 0, 9999},
        IntRange{e.pageWidthMm, "The page width", 0, 9999},
        IntRange{e.pageHeightMm, "The page height", 0, 9999}}) {
    // Both bounds are inclusive, so 0 and 23 are valid hours and 1 is a valid copy count.
    if (r.value && (*r.value < r.low || *r.value > r.high))
      return OutOfRangeText(r.name, r.low, r.high, *r.value);
  }
  using Limit = std::optional<std::string>;
  // Every check in this list is evaluated before the loop starts, yet only the first non-empty
  // message is returned. Each length limit is the field's kCapacity minus one; the two sequences
  // are measured in eight-bit bytes, the other texts in UTF-16 units.
  for (const Limit& problem :
       {ControlCharacterIn(e.folder, "The input folder"),
        ControlCharacterIn(e.archiveFolder, "The archive folder"),
        ControlCharacterIn(e.printer, "The printer name"),
        ControlCharacterIn(e.textNote, "The text note"),
        ControlCharacterIn(e.startSequence, "The start sequence"),
        ControlCharacterIn(e.stopSequence, "The stop sequence"), RootArchive(e.archiveFolder),
        TooLong(e.folder, "The input folder", decltype(PrintChannel::InputFolder)::kCapacity - 1,
                false),
        TooLong(e.archiveFolder, "The archive folder",
                decltype(PrintChannel::ArchiveFolder)::kCapacity - 1, false),
        TooLong(e.printer, "The printer name", decltype(PrintChannel::PrinterName)::kCapacity - 1,
                false),
        TooLong(e.textNote, "The text note", decltype(PrintChannel::TextNote)::kCapacity - 1,
                false),
        TooLong(e.startSequence, "The start sequence",
                decltype(PrintChannel::StartSequence)::kCapacity - 1, true),
        TooLong(e.stopSequence, "The stop sequence",
                decltype(PrintChannel::StopSequence)::kCapacity - 1, true)}) {
    if (problem) return problem;
  }
  return std::nullopt;
}

// Every field whose option was not given keeps its bytes; nothing here checks ranges or lengths.
void ApplyEdits(const ChannelEdits& e, PrintChannel& c) {
  SetText(e.folder, c.InputFolder);
  SetText(e.printer, c.PrinterName);
  SetText(e.archiveFolder, c.ArchiveFolder);
  SetText(e.textNote, c.TextNote);
  SetEightBit(e.startSequence, c.StartSequence);
  SetEightBit(e.stopSequence, c.StopSequence);
  if (e.copies) c.Copies.Set(*e.copies);
  if (e.interval) c.ScanInterval.Set(*e.interval);
  if (e.border) c.BorderDots.Set(*e.border);
  if (e.pageWidthMm) c.PageWidthMm.Set(*e.pageWidthMm);
  if (e.pageHeightMm) c.PageHeightMm.Set(*e.pageHeightMm);
  // Hours are stored as decimal text, so 7 becomes "7".
  if (e.activeFrom) c.ActiveFromHour.Set(std::to_string(*e.activeFrom));
  if (e.activeTo) c.ActiveToHour.Set(std::to_string(*e.activeTo));
  if (e.afterPrint) {
    // One pair of radio buttons: exactly one of the two is set.
    const bool move = *e.afterPrint == "move";
    c.MoveAfterPrint = move ? 1 : 0;
    c.DeleteAfterPrint = move ? 0 : 1;
  }
  // The option check guarantees a single letter A to F, so the first character is the whole value.
  if (e.notePosition) c.TextNotePosition = e.notePosition->front();
  SetFlag(e.active, c.Active);
  SetFlag(e.fitToPage, c.FitToPage);
  SetFlag(e.landscape, c.ForceLandscape);
  SetFlag(e.portrait, c.ForcePortrait);
  SetFlag(e.neverScale, c.NeverScale);
  SetFlag(e.watermark, c.WatermarkEnabled);
  SetFlag(e.watermarkStretchH, c.WatermarkStretchH);
  SetFlag(e.watermarkStretchV, c.WatermarkStretchV);
  SetFlag(e.pdfViaBitmap, c.PdfViaBitmap);
  // The record keeps the opposite sense: --pdf-fit yes stores PdfNoFit 0, and no stores 1.
  if (e.pdfFit) c.PdfNoFit = *e.pdfFit ? 0 : 1;
}

// Starts from an all-zero record, so any field not set below stays zero; equal active hours 0 and
// 0 mean the whole day, as the --active-to help states.
PrintChannel NewChannelRecord() {
  PrintChannel c = PrintChannel::Zero();
  c.TextNote.Set(u"Spoolwatch file <N>");
  c.TextNotePosition = 'F';
  c.ScanInterval.Set(10);
  c.Copies.Set(1);
  c.ActiveFromHour.Set("0");
  c.ActiveToHour.Set("0");
  c.DeleteAfterPrint = 1;
  c.MoveAfterPrint = 0;
  c.Active = 1;
  c.BorderDots.Set(200);
  return c;
}
