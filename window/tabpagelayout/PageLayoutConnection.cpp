#include "tabpagelayout/PageLayoutConnection.h"

#include "tabpagelayout/Tabpagelayout.h"
#include "tabprinters/Tabprinters.h"

void ConnectPageLayoutTab(Tabprinters& channels, Tabpagelayout& layout) {
  ChannelTabHooks& hooks = channels.Hooks();
  hooks.LoadPageLayout = [&layout](const PrintChannel& c) { layout.LoadFromChannel(c); };
  hooks.StorePageLayout = [&layout](PrintChannel& c) { layout.StoreIntoChannel(c); };
  hooks.ShowPageLayoutValues = [&layout] { layout.ShowLayoutValues(); };
  hooks.RefreshPageLayout = [&layout] { layout.RefreshPageLayout(); };
  hooks.ShowPageLayoutSaveState = [&layout](bool saveEnabled, bool reminderShown) {
    layout.ShowSaveState(saveEnabled, reminderShown);
  };
  hooks.ShowChannelNumber = [&layout](int32_t number) { layout.ShowChannelNumber(number); };
  hooks.SetBorderDots = [&layout](int32_t dots) { layout.SetBorderDots(dots); };
  hooks.EnablePdfFit = [&layout](bool enabled) { layout.EnablePdfFit(enabled); };
  hooks.PdfViaBitmapChecked = [&layout] { return layout.PdfViaBitmapChecked(); };

  PageLayoutLinks& links = layout.Links();
  links.ControlsToChannel = [&channels] { channels.ControlsToChannel(); };
  links.SaveChanges = [&channels] { channels.BNoverwriteChannelClick(); };
  // Looked up at each call: the window may set the channel tab's hooks later.
  links.HqEngineSelected = [&channels] {
    const auto& hq = channels.Hooks().HqEngineSelected;
    return hq && hq();
  };
  links.CheckChannelPrinter = [&channels] {
    if (const auto& check = channels.Hooks().CheckChannelPrinter) check();
  };
}
