// The channel pages in the window: the print channel tab fills TabSheet2 and the page layout tab
// TabSheet4; both edit the same open channel. They reach the frame through their hooks, and the
// frame calls the channel tab on tab changes and on every tick of the change watch.
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>
#include <memory>

#include "frame/ChildWidget.h"
#include "frame/TForm1.h"
#include "service/NTService.h"
#include "tabpagelayout/PageLayoutConnection.h"
#include "tabpagelayout/Tabpagelayout.h"
#include "tabprinters/ChannelSetupChecks.h"
#include "tabprinters/Tabprinters.h"

namespace {

void FillPage(QWidget* page, QWidget* content) {
  auto layout = std::make_unique<QVBoxLayout>();
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(content);
  page->setLayout(layout.release());  // the page owns its layout
}

}  // namespace

void TForm1::BuildChannelTab() {
  ChannelTabHooks hooks;
  hooks.ServiceRunning = [this] { return service_.ServiceRunning; };
  hooks.DefaultPrintFolder = [this] { return EDdefaultPrintFolder->text(); };
  hooks.HqEngineSelected = [this] { return RBpdf2->isChecked(); };
  ChannelTab = MakeChild<Tabprinters>(TabSheet2, "Tabprinters", kernel_, std::move(hooks));
  connect(ChannelTab, &Tabprinters::SettingsSaveWanted, this, &TForm1::SaveSettings);
  connect(ChannelTab, &Tabprinters::PageLayoutCaptionChanged, this, [this](const QString& caption) {
    PageControl1->setTabText(PageControl1->indexOf(TabSheet4), caption);
  });
  FillPage(TabSheet2, ChannelTab);

  PageLayoutLinks pageLinks;
  pageLinks.SamplePicture = [this] { return Image1->pixmap(); };
  PageLayoutTab = MakeChild<Tabpagelayout>(TabSheet4, "Tabpagelayout", ChannelTab->Layout,
                                           std::move(pageLinks));
  FillPage(TabSheet4, PageLayoutTab);
  ConnectPageLayoutTab(*ChannelTab, *PageLayoutTab);

  ChannelCheckLinks checkLinks;
  // The checks belong to the channel tab from their creation on.
  ChannelChecks =
      std::make_unique<ChannelSetupChecks>(kernel_, *ChannelTab, std::move(checkLinks)).release();
  ChannelChecks->Connect();
  connect(ChannelChecks, &ChannelSetupChecks::TestPrintoutStarts, this,
          [this] { PageControl1->setCurrentWidget(TabSheet3); });
  connect(ChannelChecks, &ChannelSetupChecks::ScanningStateChanged, this, &TForm1::RefreshState);
  connect(ChannelChecks, &ChannelSetupChecks::PrinterPageFound, PageLayoutTab,
          &Tabpagelayout::TakePrinterPage);

  // Entering the page keeps unsaved edits made on either channel page.
  connect(this, &TForm1::ChannelPageEntered, ChannelTab, &Tabprinters::EnterTab);
  connect(this, &TForm1::ChannelSortReset, ChannelTab, &Tabprinters::ResetSortColumn);
  connect(this, &TForm1::ChannelPageLeft, ChannelTab, &Tabprinters::CloseChannelArea);
  connect(this, &TForm1::ChannelWatchTick, ChannelTab, &Tabprinters::WatchChanges);
}
