#pragma once
// What the print channel tab needs from the rest of the setup window: the frame (TForm1), the
// page layout tab, and the folder and printer checks with the test printouts. The tab sees the
// window only through these hooks; a hook left empty does nothing and answers false or nothing.
#include <QString>
#include <cstdint>
#include <functional>

#include "kernel/PrintChannel.h"

// The three test printouts of the channel tab.
enum class TestPrintout { Jpg, Pdf, Prn };

struct ChannelTabHooks {
  // --- The frame ---
  // Writes the settings file from the general setup, as every channel operation does after its
  // own edit of the channel file; 0 when nothing could be written.
  std::function<int32_t()> SaveSettings;
  // A service runs in another process: no test printouts then.
  std::function<bool()> ServiceRunning;
  // The text of the general setup's default print file folder.
  std::function<QString()> DefaultPrintFolder;
  // The HQ PDF engine is chosen on the general setup tab.
  std::function<bool()> HqEngineSelected;
  // Captions the page layout tab; empty when no channel is open.
  std::function<void(const QString& caption)> SetPageLayoutCaption;

  // --- Folder and printer checks, test printouts ---
  // The printer check of the chosen printer (it may change the page layout values).
  std::function<void()> CheckChannelPrinter;
  // The validation of the input folder, run whenever its text changes.
  std::function<void()> InputFolderChanged;
  std::function<void()> BrowseInputFolder;
  std::function<void()> BrowseArchiveFolder;
  std::function<void(TestPrintout)> RunTestPrintout;

  // --- The page layout tab: the fields of the channel it shows (what the channel tab tells it
  // goes by the tab's signals) ---
  // Stores its controls into the channel.
  std::function<void(PrintChannel& channel)> StorePageLayout;
  // "Use intermediate bitmap file" is checked.
  std::function<bool()> PdfViaBitmapChecked;
};
