#pragma once
// What `channel add` and `channel set` may change: one optional value per channel field that the
// setup window edits, checked as the window's controls limit them and applied to a record.
#include <optional>
#include <string>

#include "kernel/PrintChannel.h"

namespace CLI {
class App;
}

struct ChannelEdits {
  // Texts as the shell hands them over (UTF-8).
  std::optional<std::string> folder;
  std::optional<std::string> printer;
  std::optional<std::string> afterPrint;  // "delete" or "move"
  std::optional<std::string> archiveFolder;
  std::optional<std::string> startSequence;
  std::optional<std::string> stopSequence;
  std::optional<std::string> textNote;
  std::optional<std::string> notePosition;  // "A" … "F"
  std::optional<int> copies;
  std::optional<int> interval;
  std::optional<int> activeFrom;
  std::optional<int> activeTo;
  std::optional<int> border;
  std::optional<int> pageWidthMm;
  std::optional<int> pageHeightMm;
  std::optional<bool> active;
  std::optional<bool> fitToPage;
  std::optional<bool> landscape;
  std::optional<bool> portrait;
  std::optional<bool> neverScale;
  std::optional<bool> watermark;
  std::optional<bool> watermarkStretchH;
  std::optional<bool> watermarkStretchV;
  std::optional<bool> pdfViaBitmap;
  std::optional<bool> pdfFit;
};

// Declares the options of every edited field on a subcommand; `folder` and `printer` only when
// withPlace (`channel add` takes them as required options of its own).
void AddChannelEditOptions(CLI::App& command, ChannelEdits& edits, bool withPlace);

// The first value outside what the window's controls accept, as a message for the user; nothing
// when every value fits.
std::optional<std::string> OutOfRange(const ChannelEdits& edits);

// Writes the given values into the record; every field not given keeps its bytes.
void ApplyEdits(const ChannelEdits& edits, PrintChannel& channel);

// A new channel as the setup window creates one on a fresh window: interval 10, one copy, active
// around the clock, deleted after printing, border 200 dots, no archive folder, text note
// "Spoolwatch file <N>" at position F, the PDF scaled to the paper; every other byte zero.
PrintChannel NewChannelRecord();
