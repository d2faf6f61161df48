// Between the open channel's working copy and the page layout tab's controls, and the page layout
// values (millimetres, resolutions, dots) the tab shows.
#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <array>
#include <string>
#include <utility>

#include "platform/Text.h"
#include "tabpagelayout/Tabpagelayout.h"

namespace {

// A page size field as a number; a text that is no number counts as 0.
int32_t MmOf(const QLineEdit* field) {
  bool ok = false;
  const int value = field->text().trimmed().toInt(&ok);
  return ok ? value : 0;
}

QString FromCodePage(const std::string& text) {
  return QString::fromStdU16String(platform::CodePageToUtf16(text));
}

// The text in the locale's 8-bit character set, cut to at most maxBytes bytes without splitting a
// character.
std::string ToCodePage(QString text, std::size_t maxBytes) {
  std::string bytes = platform::Utf16ToCodePage(text.toStdU16String());
  while (bytes.size() > maxBytes) {
    text.chop(text.size() >= 2 && text.back().isLowSurrogate() ? 2 : 1);
    bytes = platform::Utf16ToCodePage(text.toStdU16String());
  }
  return bytes;
}

// At most maxChars UTF-16 units, not ending in half a surrogate pair.
std::u16string Cut(const QString& text, qsizetype maxChars) {
  QString cut = text.left(maxChars);
  if (!cut.isEmpty() && cut.back().isHighSurrogate()) cut.chop(1);
  return cut.toStdU16String();
}

void Check(QCheckBox* box, uint8_t flag) {
  box->setChecked(flag != 0);
}

uint8_t Flag(const QCheckBox* box) {
  return box->isChecked() ? 1 : 0;
}

}  // namespace

void Tabpagelayout::LoadFromChannel(const PrintChannel& channel) {
  EDstart->setText(FromCodePage(channel.StartSequence.Get()));
  EDstop->setText(FromCodePage(channel.StopSequence.Get()));
  EDheader->setText(QString::fromStdU16String(channel.TextNote.Get()));
  SEborder->setValue(channel.BorderDots.Get());
  EDwidthmm->setText(QString::number(channel.PageWidthMm.Get()));
  EDheightmm->setText(QString::number(channel.PageHeightMm.Get()));
  Check(CBneverScale, channel.NeverScale);
  Check(CBstretch, channel.FitToPage);
  Check(CBlandscape, channel.ForceLandscape);
  Check(CBportrait, channel.ForcePortrait);
  Check(CBpdfThroughBitmap, channel.PdfViaBitmap);
  Check(CBfitPdf, channel.PdfNoFit == 0 ? 1 : 0);
  Check(CBwatermark, channel.WatermarkEnabled);
  Check(CBstretchWMhor, channel.WatermarkStretchH);
  Check(CBstretchWMvert, channel.WatermarkStretchV);
  ShowLayoutValues();
  // Any other letter leaves the position shown as it is.
  const std::array<QRadioButton*, 6> positions = {RBa, RBb, RBc, RBd, RBe, RBf};
  const char letter = channel.TextNotePosition;
  if (letter >= 'A' && letter <= 'F')
    positions[static_cast<std::size_t>(letter - 'A')]->setChecked(true);
}

void Tabpagelayout::StoreIntoChannel(PrintChannel& channel) const {
  channel.TextNote.Set(Cut(EDheader->text(), 63));
  channel.StartSequence.Set(ToCodePage(EDstart->text(), 127));
  channel.StopSequence.Set(ToCodePage(EDstop->text(), 127));
  channel.BorderDots.Set(SEborder->value());
  channel.PageWidthMm.Set(MmOf(EDwidthmm));
  channel.PageHeightMm.Set(MmOf(EDheightmm));
  channel.PrinterDpiX.Set(values_.DpiX);
  channel.PrinterDpiY.Set(values_.DpiY);
  channel.NeverScale = Flag(CBneverScale);
  channel.FitToPage = Flag(CBstretch);
  channel.ForceLandscape = Flag(CBlandscape);
  channel.ForcePortrait = Flag(CBportrait);
  channel.PdfViaBitmap = Flag(CBpdfThroughBitmap);
  channel.PdfNoFit = CBfitPdf->isChecked() ? 0 : 1;
  channel.WatermarkEnabled = Flag(CBwatermark);
  channel.WatermarkStretchH = Flag(CBstretchWMhor);
  channel.WatermarkStretchV = Flag(CBstretchWMvert);
  // The last checked position wins; none checked keeps the letter the channel has.
  const std::pair<const QRadioButton*, char> positions[] = {{RBa, 'A'}, {RBb, 'B'}, {RBc, 'C'},
                                                            {RBd, 'D'}, {RBe, 'E'}, {RBf, 'F'}};
  for (const auto& [button, letter] : positions) {
    if (button->isChecked()) channel.TextNotePosition = letter;
  }
}

void Tabpagelayout::ShowLayoutValues() {
  LBdpiX->setText(QStringLiteral("%1 dpi").arg(values_.DpiX));
  LBdpiY->setText(QStringLiteral("%1 dpi").arg(values_.DpiY));
  LBwidthdots->setText(QStringLiteral("%1 dots").arg(values_.WidthDots));
  LBheightdots->setText(QStringLiteral("%1 dots").arg(values_.HeightDots));
  // The width row is placed by hand: its labels take the size their new texts need.
  LBdpiX->adjustSize();
  LBwidthdots->adjustSize();
}

void Tabpagelayout::EDwidthmmKeyUp() {
  // The resolutions stay as held; only the millimetres change here.
  values_.WidthMm = MmOf(EDwidthmm);
  values_.HeightMm = MmOf(EDheightmm);
  values_.ComputeDots();
  ShowLayoutValues();
  RefreshPageLayout();
}

void Tabpagelayout::ShowSaveState(bool saveEnabled, bool reminderShown) {
  BNoverwriteChannel2->setEnabled(saveEnabled);
  SHsaveSignal2->setVisible(reminderShown);
}

void Tabpagelayout::ShowChannelNumber(int32_t channelNumber) {
  LBchannelNo->setText(QStringLiteral("Print channel %1").arg(channelNumber));
}

void Tabpagelayout::SetBorderDots(int32_t borderDots) {
  SEborder->setValue(borderDots);
}

void Tabpagelayout::TakePrinterPage(int widthMm, int heightMm) {
  const auto mm = [](const QLineEdit* field) {
    bool ok = false;
    const int value = field->text().trimmed().toInt(&ok);
    return ok ? value : 0;
  };
  if (mm(EDwidthmm) < 1) EDwidthmm->setText(QString::number(widthMm));
  if (mm(EDheightmm) < 1) EDheightmm->setText(QString::number(heightMm));
  values_.WidthMm = mm(EDwidthmm);
  values_.HeightMm = mm(EDheightmm);
}

void Tabpagelayout::EnablePdfFit(bool enabled) {
  CBfitPdf->setEnabled(enabled);
}

bool Tabpagelayout::PdfViaBitmapChecked() const {
  return CBpdfThroughBitmap->isChecked();
}
