#pragma once
// The page layout tab: the page-layout fields of the channel open on the print channel tab (page
// size and resolution, white border, scaling and orientation switches, text note and its position,
// PDF and watermark switches, raw-print start and stop codes) and a to-scale preview of the paper,
// its printable area and where a sample picture lands.
//
// The tab has no working copy of its own: the print channel tab loads it from its working copy
// (LoadFromChannel) and stores it back (StoreIntoChannel). The page layout values (millimetres,
// resolutions, dots) belong to the print channel tab; this tab reads and changes them through the
// reference it is given. Everything else it needs of the window comes through PageLayoutLinks.
//
// Controls are members named as the window names them; each widget's objectName is that name.
// Help hints are the dynamic property "hint" of a control, as on the other tabs.
#include <QPixmap>
#include <QWidget>
#include <cstdint>
#include <functional>

#include "kernel/PrintChannel.h"
#include "tabprinters/Tabprinters.h"

class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class TKHelp;

// What the page layout tab needs of the rest of the window. A link left empty does nothing and
// answers false or nothing.
struct PageLayoutLinks {
  // The HQ PDF engine is chosen on the general setup tab: PDF pages cannot be fitted then.
  std::function<bool()> HqEngineSelected;
  // The main window's picture, which the preview places as the sample; empty: the tab's own.
  std::function<QPixmap()> SamplePicture;
};

class Tabpagelayout : public QWidget {
  Q_OBJECT

 public:
  // values are the print channel tab's page layout values; they must outlive the tab.
  Tabpagelayout(PageLayoutValues& values, PageLayoutLinks links, QWidget* parent = nullptr);
  ~Tabpagelayout() override;
  Tabpagelayout(const Tabpagelayout&) = delete;
  Tabpagelayout& operator=(const Tabpagelayout&) = delete;

  PageLayoutLinks& Links() { return links_; }

  // --- Between the channel's working copy and the controls ---
  // Loads this tab's controls from the channel; the resolutions of the page layout values are set
  // before. The check boxes run their click rules as they change.
  void LoadFromChannel(const PrintChannel& channel);
  // Stores this tab's controls into the channel; fields without a control here stay as they are.
  void StoreIntoChannel(PrintChannel& channel) const;

  // --- Operations for the print channel tab and the printer check ---
  // Recomputes the preview from the page layout values, the border and the switches.
  void RefreshPageLayout();
  // Shows the resolutions and dots of the page layout values in their labels.
  void ShowLayoutValues();
  // "Save changes" enabled and the save reminder shown, following the print channel tab.
  void ShowSaveState(bool saveEnabled, bool reminderShown);
  // "Print channel N" over the tab.
  void ShowChannelNumber(int32_t channelNumber);
  void SetBorderDots(int32_t borderDots);
  // The printer's page (from the channel tab's printer check): the size fields that hold no size
  // take it, and the page layout values take the fields.
  void TakePrinterPage(int widthMm, int heightMm);
  void EnablePdfFit(bool enabled);
  bool PdfViaBitmapChecked() const;

  // --- Event handlers ---
  // A page size field edited: millimetres and dots from the fields, with the resolutions held.
  void EDwidthmmKeyUp();
  void EDheaderKeyUp();
  void CBneverScaleClick();
  void CBlandscapeClick();
  void CBportraitClick();
  void BNresetClick();

  // Where the paper's top left corner sits in the preview area.
  static constexpr int kPaperLeft = 20;
  static constexpr int kPaperTop = 40;

  // --- Controls ---
  QWidget* PreviewArea = nullptr;  // the paper, its shadow and the page size fields
  QLineEdit* EDwidthmm = nullptr;
  QLineEdit* EDheightmm = nullptr;
  QLabel* LBdpiX = nullptr;
  QLabel* LBdpiY = nullptr;
  QLabel* LBwidthdots = nullptr;
  QLabel* LBheightdots = nullptr;
  QFrame* Panel8 = nullptr;  // height field, vertical resolution, height dots
  QFrame* Panel9 = nullptr;  // border
  QSpinBox* SEborder = nullptr;
  QFrame* SHshadow = nullptr;
  QFrame* SHpaper = nullptr;
  QFrame* SHcanvas = nullptr;
  QLabel* Sample = nullptr;
  QLabel* Sample90 = nullptr;
  QCheckBox* CBstretch = nullptr;
  QCheckBox* CBneverScale = nullptr;
  QCheckBox* CBlandscape = nullptr;
  QCheckBox* CBportrait = nullptr;
  QLineEdit* EDheader = nullptr;
  QRadioButton* RBa = nullptr;
  QRadioButton* RBb = nullptr;
  QRadioButton* RBc = nullptr;
  QRadioButton* RBd = nullptr;
  QRadioButton* RBe = nullptr;
  QRadioButton* RBf = nullptr;
  QCheckBox* CBpdfThroughBitmap = nullptr;
  QCheckBox* CBfitPdf = nullptr;
  QCheckBox* CBwatermark = nullptr;
  QCheckBox* CBstretchWMhor = nullptr;
  QCheckBox* CBstretchWMvert = nullptr;
  QLineEdit* EDstart = nullptr;
  QLineEdit* EDstop = nullptr;
  QLabel* LBchannelNo = nullptr;
  QPushButton* BNreset = nullptr;
  QPushButton* BNoverwriteChannel2 = nullptr;
  QFrame* SHsaveSignal2 = nullptr;
  TKHelp* HelpBitmap = nullptr;

  // The preview and the options beside it, the options as high and wide as their controls need in
  // the present font: a smaller window scrolls the tab.
  QSize minimumSizeHint() const override;

 signals:
  // What the tab tells the print channel tab (PageLayoutConnection.cpp connects them).
  // The text note was edited: the open channel's working copy is to take every control now, so
  // that the change watch sees the new text at once.
  void TextNoteEdited();
  // The page size fields were emptied: the printer check of the chosen printer is to refill them
  // and recompute the page layout values (before the tab shows them again).
  void PrinterCheckWanted();
  // "Save changes" on this tab.
  void SaveChangesClicked();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  // The options' size: as their controls need, at least the designed one.
  QSize OptionsSize() const;
  // TabpagelayoutControls.cpp
  void BuildControls();
  void BuildPreview();
  QWidget* BuildOptions();
  QWidget* BuildTextNote(QWidget* parent);
  QWidget* BuildCodes();
  void ConnectControls();
  void ArrangeTab();

  PageLayoutValues& values_;
  PageLayoutLinks links_;
  QWidget* options_ = nullptr;
  QWidget* codes_ = nullptr;
};
