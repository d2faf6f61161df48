// The print channel tab in the window: it fills TabSheet2 and reaches the frame through its hooks;
// the frame calls it on tab changes and on every tick of the change watch.
#include <QLineEdit>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>
#include <memory>

#include "ChildWidget.h"
#include "NTService.h"
#include "TForm1.h"
#include "Tabprinters.h"

void TForm1::BuildChannelTab() {
  ChannelTabHooks hooks;
  hooks.SaveSettings = [this](bool appendChannel) { return SaveSettings(appendChannel); };
  hooks.ServiceRunning = [this] { return service_.ServiceRunning; };
  hooks.DefaultPrintFolder = [this] { return EDdefaultPrintFolder->text(); };
  hooks.HqEngineSelected = [this] { return RBpdf2->isChecked(); };
  hooks.SetPageLayoutCaption = [this](const QString& caption) {
    PageControl1->setTabText(PageControl1->indexOf(TabSheet4), caption);
  };
  ChannelTab = MakeChild<Tabprinters>(TabSheet2, "Tabprinters", kernel_, std::move(hooks));
  auto layout = std::make_unique<QVBoxLayout>();
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(ChannelTab);
  TabSheet2->setLayout(layout.release());  // the page owns its layout

  ShowSelectedChannel = [this](bool refillGrid) { ChannelTab->ShowSelectedChannel(refillGrid); };
  ResetSortColumn = [this] { ChannelTab->SortColumn = 0; };
  ClearChannelAreaOpen = [this] { ChannelTab->ChannelAreaOpen = false; };
  CheckChannelChanges = [this] {
    // The watch acts while the channel or the page layout tab is shown.
    QWidget* page = PageControl1->currentWidget();
    if (page == TabSheet2 || page == TabSheet4) ChannelTab->TimerCheckChangesTimer();
  };
}
