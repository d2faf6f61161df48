// The page layout tab's controls, their initial state, their hints and where they sit.
#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>
#include <utility>

#include "frame/ChildWidget.h"
#include "frame/ClampingSpinBox.h"
#include "frame/WindowHints.h"
#include "help/TKHelp.h"
#include "tabpagelayout/Tabpagelayout.h"
#include "tabpagelayout/TabpagelayoutPictures.h"

namespace {

// The gap at the tab's edges and between the two columns; ArrangeTab and minimumSizeHint count
// three of them across and down.
constexpr int kMargin = 6;
// The tab fills a page of the 987 x 717 window: the preview with the start and stop codes under it
// on the left, the switches over the help panel on the right.
constexpr int kTabWidth = 975;
constexpr int kTabHeight = 650;
constexpr int kPreviewWidth = 560;
constexpr int kPreviewHeight = 470;
// The least height of the options column: OptionsSize takes the larger of this and the layout's
// own need, and the help panel starts below it.
constexpr int kOptionsHeight = 440;

// A layout inside another layout, which owns it from then on.
template <typename L>
L* AddedLayout(QBoxLayout& outer) {
  // The unique_ptr holds the layout only until addLayout takes ownership; the raw pointer returned
  // stays valid as long as outer does.
  auto inner = std::make_unique<L>();
  L* added = inner.get();
  outer.addLayout(inner.release());
  return added;
}

// A frame drawn only by its style sheet; the declarations are wrapped in a QFrame selector so they
// apply to the frame itself.
QFrame* Rectangle(QWidget* parent, const char* name, const char* style) {
  auto* shape = MakeChild<QFrame>(parent, name);
  shape->setStyleSheet(QStringLiteral("QFrame { %1 }").arg(QLatin1String(style)));
  return shape;
}

// maxLength caps typing: 3 digits for millimetres, 127 for the codes, 63 for the note. A width of
// 0 leaves the width to the layout or geometry.
QLineEdit* LineEdit(QWidget* parent, const char* name, int maxLength, int width = 0) {
  auto* edit = MakeChild<QLineEdit>(parent, name);
  edit->setMaxLength(maxLength);
  if (width > 0) edit->setFixedWidth(width);
  return edit;
}

// A caption label with an empty object name, for texts no member keeps.
QLabel* Text(QWidget* parent, const QString& text) {
  return MakeChild<QLabel>(parent, "", text);
}

}  // namespace

// BuildControls must run first: ConnectControls dereferences every control pointer it sets.
Tabpagelayout::Tabpagelayout(PageLayoutValues& values, PageLayoutLinks links, QWidget* parent)
    : QWidget(parent), values_(values), links_(std::move(links)) {
  BuildControls();
  ConnectControls();
  // ArrangeTab already ran inside BuildControls at the widget's default size; the resize event it
  // triggers reruns it at 975 x 650.
  resize(kTabWidth, kTabHeight);
  // The page size and border panels take their places beside the paper before any channel is
  // shown, instead of lying over the width row.
  RefreshPageLayout();
}

Tabpagelayout::~Tabpagelayout() = default;

// ArrangeTab reads options_, codes_ and HelpBitmap, so it can only run after all three are built.
void Tabpagelayout::BuildControls() {
  setObjectName(QStringLiteral("Tabpagelayout"));
  BuildPreview();
  options_ = BuildOptions();
  codes_ = BuildCodes();
  HelpBitmap = MakeChild<TKHelp>(this, "HelpBitmap");
  SetUpWindowHelpPanel(*HelpBitmap, QStringLiteral("HelpBitmap"), "#1");
  ArrangeTab();
}

void Tabpagelayout::BuildPreview() {
  PreviewArea = MakeChild<QWidget>(this, "PreviewArea");
  // The preview area has no layout: every child is placed by move or setGeometry in its
  // coordinates.
  PreviewArea->resize(kPreviewWidth, kPreviewHeight);

  // The width row above the paper.
  EDwidthmm = LineEdit(PreviewArea, "EDwidthmm", 3, 40);
  // The placeholder texts give the labels a starting width until ShowLayoutValues writes the real
  // values.
  LBdpiX = MakeChild<QLabel>(PreviewArea, "LBdpiX", QStringLiteral("000 dpi"));
  LBwidthdots = MakeChild<QLabel>(PreviewArea, "LBwidthdots", QStringLiteral("0000 dots"));
  auto* widthMm = Text(PreviewArea, QStringLiteral("mm"));
  // With kPaperLeft 20 the width row lies at x 80 (field), 124 ("mm"), 160 (dpi) and 235 (dots);
  // the labels sit 4 px lower than the field.
  EDwidthmm->move(kPaperLeft + 60, 8);
  widthMm->move(kPaperLeft + 104, 12);
  LBdpiX->move(kPaperLeft + 140, 12);
  LBwidthdots->move(kPaperLeft + 215, 12);
  // Without a layout nothing sizes these labels, so each takes its text's size here.
  for (QLabel* label : {widthMm, LBdpiX, LBwidthdots}) label->adjustSize();

  // Shadow first, so that the paper, the printable area and the samples lie on top of it.
  SHshadow = Rectangle(PreviewArea, "SHshadow", "background: #808080; border: none;");
  SHpaper = Rectangle(PreviewArea, "SHpaper", "background: #FFFFFF; border: 1px solid #000000;");
  SHcanvas = Rectangle(PreviewArea, "SHcanvas", "background: #F4F4F4; border: 1px dashed #4060A0;");
  Sample = MakeChild<QLabel>(PreviewArea, "Sample");
  Sample90 = MakeChild<QLabel>(PreviewArea, "Sample90");
  // Scaled contents stretch each picture to whatever geometry its label is given, not to the
  // picture's own size.
  for (QLabel* sample : {Sample, Sample90}) sample->setScaledContents(true);
  Sample->setPixmap(SamplePicture());
  Sample90->setPixmap(TurnedSamplePicture());
  // Paper 240 x 360 at (20, 40); the shadow is the same size moved 5 px right and down, so it
  // shows along two edges. The printable area starts equal to the paper.
  SHpaper->setGeometry(kPaperLeft, kPaperTop, 240, 360);
  SHshadow->setGeometry(kPaperLeft + 5, kPaperTop + 5, 240, 360);
  SHcanvas->setGeometry(SHpaper->geometry());
  Sample->setGeometry(kPaperLeft, kPaperTop, 160, 106);
  // The turned sample swaps the 160 x 106 sides and sits flush with the paper's right edge: x = 20
  // + 240 - 106 = 154. It starts hidden, so only the upright sample shows.
  Sample90->setGeometry(kPaperLeft + 240 - 106, kPaperTop, 106, 160);
  Sample90->hide();
  // The casts give the braced list one element type; QFrame* and QLabel* alone would not deduce a
  // single initializer_list.
  for (QWidget* shape : {static_cast<QWidget*>(SHshadow), static_cast<QWidget*>(SHpaper),
                         static_cast<QWidget*>(SHcanvas), static_cast<QWidget*>(Sample),
                         static_cast<QWidget*>(Sample90)}) {
    SetHint(shape, "#10");
  }

  // Panel8 arranges its rows with its own grid, while the panel itself is placed by hand in the
  // preview area; 120 x 76 is only its starting size.
  Panel8 = MakeChild<QFrame>(PreviewArea, "Panel8");
  auto* heightRows = LayoutOf<QGridLayout>(Panel8);
  heightRows->setContentsMargins(2, 2, 2, 2);
  EDheightmm = LineEdit(Panel8, "EDheightmm", 3, 40);
  LBdpiY = MakeChild<QLabel>(Panel8, "LBdpiY", QStringLiteral("000 dpi"));
  LBheightdots = MakeChild<QLabel>(Panel8, "LBheightdots", QStringLiteral("0000 dots"));
  heightRows->addWidget(EDheightmm, 0, 0);
  heightRows->addWidget(Text(Panel8, QStringLiteral("mm")), 0, 1);
  heightRows->addWidget(LBdpiY, 1, 0, 1, 2);
  heightRows->addWidget(LBheightdots, 2, 0, 1, 2);
  Panel8->resize(120, 76);

  Panel9 = MakeChild<QFrame>(PreviewArea, "Panel9");
  SetHint(Panel9, "#10");
  auto* borderRows = LayoutOf<QVBoxLayout>(Panel9);
  borderRows->setContentsMargins(2, 2, 2, 2);
  SEborder = MakeChild<ClampingSpinBox>(Panel9, "SEborder");
  SEborder->setRange(0, 9999);
  // Each arrow click moves the border by 10 dots, within 0 to 9999.
  SEborder->setSingleStep(10);
  SEborder->setValue(0);
  // A text that is no number reads as the lower bound when the user leaves the box.
  SEborder->setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
  SetHint(SEborder, "#10");
  borderRows->addWidget(Text(Panel9, QStringLiteral("Optional white border [dots] ")));
  borderRows->addWidget(SEborder);
  Panel9->resize(180, 56);

  BNreset =
      MakeChild<QPushButton>(PreviewArea, "BNreset", QStringLiteral("Reset to printer defaults"));
  // The button sits at the bottom of the preview area: y = 470 - 34 = 436, leaving 6 px under its
  // 28 px height.
  BNreset->move(kPaperLeft, kPreviewHeight - 34);
  BNreset->resize(200, 28);
}

// Builds the right column top to bottom: the save bar, the four scaling switches, the text note,
// the PDF group and the watermark group. The final stretch keeps them packed at the top.
QWidget* Tabpagelayout::BuildOptions() {
  auto* options = MakeChild<QWidget>(this, "LayoutOptions");
  auto* column = LayoutOf<QVBoxLayout>(options);
  column->setContentsMargins(0, 0, 0, 0);

  auto* saveBar = AddedLayout<QHBoxLayout>(*column);
  LBchannelNo = MakeChild<QLabel>(options, "LBchannelNo", QStringLiteral(" Print channel XX "));
  LBchannelNo->setStyleSheet(QStringLiteral("QLabel { background: #404040; color: #FFFFFF; }"));
  SHsaveSignal2 = Rectangle(options, "SHsaveSignal2",
                            "background: #FFFF00; border: 1px solid #606060; border-radius: 8px;");
  // A 16 x 16 square with an 8 px radius draws a circle. It stays hidden until ShowSaveState shows
  // it.
  SHsaveSignal2->setFixedSize(16, 16);
  SHsaveSignal2->hide();
  BNoverwriteChannel2 =
      MakeChild<QPushButton>(options, "BNoverwriteChannel2", QStringLiteral("Save changes"));
  // Disabled until ShowSaveState enables it.
  BNoverwriteChannel2->setEnabled(false);
  saveBar->addWidget(LBchannelNo, 1);
  saveBar->addWidget(SHsaveSignal2);
  saveBar->addWidget(BNoverwriteChannel2);

  CBstretch = MakeChild<QCheckBox>(options, "CBstretch", QStringLiteral("Fit image to page"));
  CBneverScale = MakeChild<QCheckBox>(options, "CBneverScale", QStringLiteral("Never scale image"));
  CBlandscape =
      MakeChild<QCheckBox>(options, "CBlandscape", QStringLiteral("Force landscape orientation "));
  CBportrait = MakeChild<QCheckBox>(options, "CBportrait",
                                    QStringLiteral("or ...........portrait orientation"));
  auto* switches = AddedLayout<QGridLayout>(*column);
  switches->addWidget(CBstretch, 0, 0);
  switches->addWidget(CBneverScale, 0, 1);
  // The orientation switches have long texts: a row each.
  switches->addWidget(CBlandscape, 1, 0, 1, 2);
  switches->addWidget(CBportrait, 2, 0, 1, 2);
  column->addWidget(BuildTextNote(options));

  auto* pdf = MakeChild<QGroupBox>(options, "PdfArea", QStringLiteral("PDF files"));
  SetHint(pdf, "#7");
  auto* pdfRows = LayoutOf<QVBoxLayout>(pdf);
  CBpdfThroughBitmap = MakeChild<QCheckBox>(pdf, "CBpdfThroughBitmap",
                                            QStringLiteral("Use intermediate bitmap file"));
  SetHint(CBpdfThroughBitmap, "#7");
  CBfitPdf = MakeChild<QCheckBox>(pdf, "CBfitPdf", QStringLiteral("Scale page to paper size"));
  // Starts checked; LoadFromChannel checks it when the channel's PdfNoFit is 0.
  CBfitPdf->setChecked(true);
  SetHint(CBfitPdf, "#14");
  pdfRows->addWidget(CBpdfThroughBitmap);
  pdfRows->addWidget(CBfitPdf);
  column->addWidget(pdf);

  auto* watermark = MakeChild<QGroupBox>(options, "WatermarkArea", QStringLiteral("Watermark"));
  SetHint(watermark, "#8");
  auto* watermarkRows = LayoutOf<QVBoxLayout>(watermark);
  CBwatermark =
      MakeChild<QCheckBox>(watermark, "CBwatermark", QStringLiteral("Enable watermark image"));
  CBstretchWMhor =
      MakeChild<QCheckBox>(watermark, "CBstretchWMhor", QStringLiteral("Stretch horizontally"));
  CBstretchWMvert =
      MakeChild<QCheckBox>(watermark, "CBstretchWMvert", QStringLiteral("Stretch vertically"));
  for (QCheckBox* box : {CBwatermark, CBstretchWMhor, CBstretchWMvert}) {
    SetHint(box, "#8");
    watermarkRows->addWidget(box);
  }
  column->addWidget(watermark);

  column->addStretch(1);
  return options;
}

QWidget* Tabpagelayout::BuildCodes() {
  auto* codes = MakeChild<QWidget>(this, "EscCodes");
  SetHint(codes, "#9");
  auto* codeRows = LayoutOf<QGridLayout>(codes);
  codeRows->setContentsMargins(0, 0, 0, 0);
  // The 127-character limit matches StoreIntoChannel, which also cuts the converted text to 127
  // bytes.
  EDstart = LineEdit(codes, "EDstart", 127);
  EDstop = LineEdit(codes, "EDstop", 127);
  SetHint(EDstart, "#9");
  SetHint(EDstop, "#9");
  codeRows->addWidget(Text(codes, QStringLiteral("Start ESC-code (optional)")), 0, 0);
  codeRows->addWidget(EDstart, 0, 1);
  codeRows->addWidget(Text(codes, QStringLiteral("Stop ESC-code (optional)")), 1, 0);
  codeRows->addWidget(EDstop, 1, 1);
  // The empty third row takes the spare height, keeping both code rows at the top of a tall area.
  codeRows->setRowStretch(2, 1);
  return codes;
}

QWidget* Tabpagelayout::BuildTextNote(QWidget* parent) {
  auto* note = MakeChild<QWidget>(parent, "TextNote");
  auto* rows = LayoutOf<QGridLayout>(note);
  rows->setContentsMargins(0, 4, 0, 4);
  // 63 UTF-16 units, the same limit StoreIntoChannel cuts to.
  EDheader = LineEdit(note, "EDheader", 63);
  EDheader->setText(QStringLiteral("Spoolwatch file <N>"));
  rows->addWidget(EDheader, 0, 0, 1, 2);
  rows->addWidget(Text(note, QStringLiteral("<D> Date\n<P> Current page\n<A> Pages total\n"
                                            "<N> Dokument name")),
                  1, 1);

  // The six positions around a small page; they exclude each other only among themselves.
  auto* page = MakeChild<QFrame>(note, "TextNotePage");
  page->setFrameShape(QFrame::Box);
  // At least its designed size, larger where the font needs it.
  page->setMinimumSize(150, 92);
  auto* positions = LayoutOf<QGridLayout>(page);
  positions->setContentsMargins(2, 2, 2, 2);
  RBa = MakeChild<QRadioButton>(page, "RBa");
  RBb = MakeChild<QRadioButton>(page, "RBb");
  RBc = MakeChild<QRadioButton>(page, "RBc");
  RBd = MakeChild<QRadioButton>(page, "RBd");
  RBe = MakeChild<QRadioButton>(page, "RBe");
  RBf = MakeChild<QRadioButton>(page, "RBf");
  // RBf starts checked, so a channel whose letter is outside A to F is stored as 'F' from a fresh
  // tab.
  RBf->setChecked(true);
  // The top row holds RBa to RBc (letters A to C, left to right), the legend spans the middle, and
  // RBd to RBf (D to F) form the bottom row.
  positions->addWidget(RBa, 0, 0, Qt::AlignLeft);
  positions->addWidget(RBb, 0, 1, Qt::AlignHCenter);
  positions->addWidget(RBc, 0, 2, Qt::AlignRight);
  auto* legend = Text(page, QStringLiteral("Position of\ntext note"));
  legend->setAlignment(Qt::AlignCenter);
  positions->addWidget(legend, 1, 0, 1, 3);
  positions->addWidget(RBd, 2, 0, Qt::AlignLeft);
  positions->addWidget(RBe, 2, 1, Qt::AlignHCenter);
  positions->addWidget(RBf, 2, 2, Qt::AlignRight);
  rows->addWidget(page, 1, 0);
  return note;
}

void Tabpagelayout::ConnectControls() {
  // Both size fields share one handler that reads both fields. textEdited fires only on the user's
  // edits, so setText from LoadFromChannel or TakePrinterPage does not recompute the dots.
  connect(EDwidthmm, &QLineEdit::textEdited, this, [this] { EDwidthmmKeyUp(); });
  connect(EDheightmm, &QLineEdit::textEdited, this, [this] { EDwidthmmKeyUp(); });
  connect(EDheader, &QLineEdit::textEdited, this, [this] { EDheaderKeyUp(); });
  // valueChanged also fires on setValue, so the preview follows a border set by LoadFromChannel or
  // SetBorderDots too.
  connect(SEborder, &QSpinBox::valueChanged, this, [this] { RefreshPageLayout(); });
  // A check box runs its rule whenever its state changes, by the user or by loading a channel.
  for (QCheckBox* box :
       {CBstretch, CBpdfThroughBitmap, CBfitPdf, CBwatermark, CBstretchWMhor, CBstretchWMvert}) {
    connect(box, &QCheckBox::toggled, this, [this] { RefreshPageLayout(); });
  }
  // These three switches run their own handlers instead of only refreshing the preview.
  connect(CBneverScale, &QCheckBox::toggled, this, [this] { CBneverScaleClick(); });
  connect(CBlandscape, &QCheckBox::toggled, this, [this] { CBlandscapeClick(); });
  connect(CBportrait, &QCheckBox::toggled, this, [this] { CBportraitClick(); });
  connect(BNreset, &QPushButton::clicked, this, [this] { BNresetClick(); });
  // A signal-to-signal connection: the click is passed on as SaveChangesClicked, which the
  // connection file routes to the channel tab.
  connect(BNoverwriteChannel2, &QPushButton::clicked, this, &Tabpagelayout::SaveChangesClicked);
}

// For example, options needing 280 x 400 give 300 x 440.
QSize Tabpagelayout::OptionsSize() const {
  const QSize need = options_->minimumSizeHint();
  return {std::max(need.width(), 300), std::max(need.height(), kOptionsHeight)};
}

// The left column needs max(470 + 60, codes hint) = 530 when the codes need less. With 300-wide
// options this gives a width of 18 + 560 + 300 = 878 and a height of max(530 + 18, 440 + 100 + 18)
// = 558.
QSize Tabpagelayout::minimumSizeHint() const {
  const QSize options = OptionsSize();
  const int left = std::max(kPreviewHeight + 60, codes_->minimumSizeHint().height());
  return {3 * kMargin + kPreviewWidth + options.width(),
          std::max(left + 3 * kMargin, options.height() + 100 + 3 * kMargin)};
}

// At 975 x 650, the codes lie at y 482 with height max(650 - 470 - 18, 60) = 162. The right column
// starts at x 578 with width max(975 - 578 - 6, 300) = 391. The help panel lies at y 452 with
// height max(650 - 440 - 18, 100) = 192.
void Tabpagelayout::ArrangeTab() {
  PreviewArea->move(kMargin, kMargin);
  codes_->setGeometry(kMargin, kMargin * 2 + kPreviewHeight, kPreviewWidth,
                      std::max(height() - kPreviewHeight - 3 * kMargin, 60));
  const int right = kMargin * 2 + kPreviewWidth;
  const QSize options = OptionsSize();
  const int rightWidth = std::max(width() - right - kMargin, options.width());
  options_->setGeometry(right, kMargin, rightWidth, options.height());
  HelpBitmap->setGeometry(right, kMargin * 2 + options.height(), rightWidth,
                          std::max(height() - options.height() - 3 * kMargin, 100));
}

void Tabpagelayout::resizeEvent(QResizeEvent* event) {
  // The base handler runs first; the rearrangement then widens the right column and lengthens the
  // codes and help areas to the new size.
  QWidget::resizeEvent(event);
  ArrangeTab();
}
