/*
 * Lets the user pick print settings for a channel's printer in a Qt print dialog. ShowPrintDialog
 * builds a high-resolution QPrinter, seeds it from the stored device-mode fields through
 * StartFrom, runs the dialog with its page-range box hidden and, on acceptance, reads orientation,
 * paper, duplex, colour, copies and CUPS options back through ChoicesOf. CaptureDriverSettings
 * drives a DriverCapture: it reports the capture's setup errors and opens the dialog passed in
 * only when the capture allows it. An accepted choice goes to Take, and errors added by Take are
 * reported too.
 */
#include "tabprinters/DriverSettingsCapture.h"

#include <QPageLayout>
#include <QPageSize>
#include <QPrintDialog>
#include <QPrintEngine>
#include <QPrinter>
#include <cstddef>

#include "kernel/DriverCapture.h"

namespace {

// The print engine property under which Qt's CUPS printing keeps the options the dialog's
// properties page chose, as a list of option name and value pairs.
constexpr auto kCupsOptions = QPrintEngine::PrintEnginePropertyKey(0xfe00);

// The print dialog without page ranges, which the settings cannot hold.
class CaptureDialog : public QPrintDialog {
 public:
  using QPrintDialog::QPrintDialog;
  // The range box is hidden after the base call, each time the dialog is shown.
  void setVisible(bool visible) override {
    QPrintDialog::setVisible(visible);
    if (QWidget* ranges = findChild<QWidget*>(QStringLiteral("gbPrintRange"))) ranges->hide();
  }
};

// Opens the dialog on the settings the printer holds; Qt takes the rest from the printer's driver.
void StartFrom(QPrinter& printer, const std::optional<platform::DevModeFields>& start) {
  // Without stored fields the printer keeps what its driver gives.
  if (!start) return;
  const platform::DevModeFields& f = *start;
  // The paper is taken only when the flag marks it and both sides are positive; sizes are in
  // tenths of a millimetre, so 2100 by 2970 becomes 210 by 297 mm.
  if (f.fields & platform::kDmPaperSize && f.paperWidth > 0 && f.paperLength > 0) {
    printer.setPageSize(QPageSize(QSizeF(f.paperWidth / 10.0, f.paperLength / 10.0),
                                  QPageSize::Millimeter, QString::fromStdString(f.formName),
                                  QPageSize::FuzzyMatch));
  }
  // Orientation is not gated by a flag: any value but landscape gives portrait.
  printer.setPageOrientation(f.orientation == platform::kDmOrientLandscape ? QPageLayout::Landscape
                                                                           : QPageLayout::Portrait);
  if (f.fields & platform::kDmDuplex) {
    printer.setDuplex(f.duplex == platform::kDmDuplexVertical     ? QPrinter::DuplexLongSide
                      : f.duplex == platform::kDmDuplexHorizontal ? QPrinter::DuplexShortSide
                                                                  : QPrinter::DuplexNone);
  }
  if (f.fields & platform::kDmColor) {
    printer.setColorMode(f.color == platform::kDmColorMonochrome ? QPrinter::GrayScale
                                                                 : QPrinter::Color);
  }
}

// What a print dialog chose on its printer.
platform::PrintChoices ChoicesOf(QPrinter& printer) {
  platform::PrintChoices choices;
  const QPageLayout layout = printer.pageLayout();
  choices.orientation = layout.orientation() == QPageLayout::Landscape
                            ? platform::kDmOrientLandscape
                            : platform::kDmOrientPortrait;
  const QPageSize page = layout.pageSize();
  if (page.isValid()) {
    choices.paperName = page.key().toStdString();
    const QSizeF mm = page.size(QPageSize::Millimeter);
    // Back to tenths, rounded: 210.0 mm gives 2100.
    choices.paperWidth = qRound(mm.width() * 10);
    choices.paperLength = qRound(mm.height() * 10);
  }
  switch (printer.duplex()) {
    case QPrinter::DuplexNone:
      choices.duplex = platform::kDmDuplexSimplex;
      break;
    case QPrinter::DuplexShortSide:
      choices.duplex = platform::kDmDuplexHorizontal;
      break;
    case QPrinter::DuplexLongSide:
    // Automatic duplex is stored as long-side duplex.
    case QPrinter::DuplexAuto:
      choices.duplex = platform::kDmDuplexVertical;
      break;
  }
  choices.color = printer.colorMode() == QPrinter::GrayScale ? platform::kDmColorMonochrome
                                                             : platform::kDmColorColor;
  // Clamped to 1..32767 so the count fits the 16-bit field.
  choices.copies = static_cast<int16_t>(qBound(1, printer.copyCount(), 32767));
  if (QPrintEngine* engine = printer.printEngine()) {
    const QStringList options = engine->property(kCupsOptions).toStringList();
    // The list is read in name and value pairs; an odd trailing name without a value is dropped.
    for (qsizetype i = 0; i + 1 < options.size(); i += 2)
      choices.options.emplace_back(options[i].toStdString(), options[i + 1].toStdString());
  }
  return choices;
}

}  // namespace

std::optional<PrintDialogChoice> ShowPrintDialog(
    QWidget* owner, const QString& printerName,
    const std::optional<platform::DevModeFields>& start) {
  QPrinter printer(QPrinter::HighResolution);
  printer.setPrinterName(printerName);
  StartFrom(printer, start);
  // The dialog always opens at one collated copy, whatever the stored fields held.
  printer.setCopyCount(1);
  printer.setCollateCopies(true);
  CaptureDialog dialog(&printer, owner);
  dialog.setOptions(QAbstractPrintDialog::PrintShowPageSize |
                    QAbstractPrintDialog::PrintCollateCopies);
  dialog.setMinMax(1, 1000);
  // A cancelled dialog returns nothing, so nothing is taken.
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  // The printer's name is read back, since the user may pick another printer in the dialog.
  return PrintDialogChoice{printer.printerName().toStdString(), ChoicesOf(printer)};
}

void CaptureDriverSettings(C_Kernel& kernel, const std::u16string& printerName,
                           PrintChannel& editChannel,
                           const std::function<void(SetupError code)>& reportSetupError,
                           const PrintDialogFn& dialog, QWidget* owner) {
  DriverCapture capture(kernel, printerName, editChannel);
  // What went wrong so far shows before the dialog opens.
  std::size_t reported = 0;
  // Reports only the errors added since its last call, so each error is reported once over both
  // calls.
  auto reportNew = [&] {
    for (; reported < capture.SetupErrors().size(); ++reported)
      reportSetupError(capture.SetupErrors()[reported]);
  };
  reportNew();
  // When the capture refuses the dialog, only its errors are reported.
  if (capture.DialogAllowed()) {
    if (auto choice =
            dialog(owner, QString::fromStdString(capture.PrinterName()), capture.DialogStart()))
      capture.Take(choice->printer, choice->choices, editChannel);
  }
  // Reports errors that Take added.
  reportNew();
}
