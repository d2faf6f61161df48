/*
 * Wires the print channel tab and the page layout tab together in one call. Qt connections carry
 * the channel tab's page layout signals into the layout tab's slots, and carry the layout tab's
 * note, save and printer-check signals back. The std::function hooks on each side answer questions
 * directly, at the moment they are asked. Every hook and connection captures or points at both
 * tabs, so both must exist before this runs.
 */
#include "tabpagelayout/PageLayoutConnection.h"

#include "tabpagelayout/Tabpagelayout.h"
#include "tabprinters/Tabprinters.h"

void ConnectPageLayoutTab(Tabprinters& channels, Tabpagelayout& layout) {
  ChannelTabHooks& hooks = channels.Hooks();
  QObject::connect(&channels, &Tabprinters::PageLayoutLoaded, &layout,
                   &Tabpagelayout::LoadFromChannel);
  QObject::connect(&channels, &Tabprinters::PageLayoutValuesChanged, &layout,
                   &Tabpagelayout::ShowLayoutValues);
  QObject::connect(&channels, &Tabprinters::PageLayoutRefreshWanted, &layout,
                   &Tabpagelayout::RefreshPageLayout);
  QObject::connect(&channels, &Tabprinters::SaveStateShown, &layout, &Tabpagelayout::ShowSaveState);
  QObject::connect(&channels, &Tabprinters::ChannelNumberShown, &layout,
                   &Tabpagelayout::ShowChannelNumber);
  QObject::connect(&channels, &Tabprinters::NewChannelBorder, &layout,
                   &Tabpagelayout::SetBorderDots);
  QObject::connect(&channels, &Tabprinters::PdfFitAllowed, &layout, &Tabpagelayout::EnablePdfFit);
  // Asked for by the channel tab, which needs the answers at once.
  hooks.StorePageLayout = [&layout](PrintChannel& c) { layout.StoreIntoChannel(c); };
  // Answers with the check box's state at the moment of the call, not a copy taken here.
  hooks.PdfViaBitmapChecked = [&layout] { return layout.PdfViaBitmapChecked(); };

  PageLayoutLinks& links = layout.Links();
  // Looked up at each call: the window may set the channel tab's hooks later.
  links.HqEngineSelected = [&channels] {
    const auto& hq = channels.Hooks().HqEngineSelected;
    // An empty std::function converts to false, so the check keeps a missing channel-tab hook from
    // throwing std::bad_function_call and makes it answer false.
    return hq && hq();
  };
  QObject::connect(&layout, &Tabpagelayout::TextNoteEdited, &channels,
                   &Tabprinters::ControlsToChannel);
  QObject::connect(&layout, &Tabpagelayout::SaveChangesClicked, &channels,
                   &Tabprinters::BNoverwriteChannelClick);
  QObject::connect(&layout, &Tabpagelayout::PrinterCheckWanted, &channels,
                   &Tabprinters::PrinterCheckWanted);
}
