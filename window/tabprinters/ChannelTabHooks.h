#pragma once
// What the print channel tab needs from the rest of the setup window: the frame (TForm1), the
// page layout tab. What the tab only tells goes by its signals (Tabprinters.h); these hooks are
// the questions it needs answered at once. A hook left empty answers false or nothing.
#include <QString>
#include <cstdint>
#include <functional>

#include "kernel/PrintChannel.h"

// The three test printouts of the channel tab.
enum class TestPrintout { Jpg, Pdf, Prn };

struct ChannelTabHooks {
  // --- The frame ---
  // A service runs in another process: no test printouts then.
  std::function<bool()> ServiceRunning;
  // The text of the general setup's default print file folder.
  std::function<QString()> DefaultPrintFolder;
  // The HQ PDF engine is chosen on the general setup tab.
  std::function<bool()> HqEngineSelected;

  // --- The page layout tab: the fields of the channel it shows (what the channel tab tells it
  // goes by the tab's signals) ---
  // Stores its controls into the channel.
  std::function<void(PrintChannel& channel)> StorePageLayout;
  // "Use intermediate bitmap file" is checked.
  std::function<bool()> PdfViaBitmapChecked;
};
