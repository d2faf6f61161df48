// The preview of the page layout tab: the paper to scale, its shadow, the printable area inside
// the border and the sample picture placed as the bitmap printer would place it.
#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QSpinBox>
#include <algorithm>
#include <cstdint>

#include "tabpagelayout/Tabpagelayout.h"

namespace {

// The paper in screen pixels and the scale in dots per 1000 pixels.
struct PaperFit {
  enum Kind { kTooSmall, kNoDots, kSized } kind;
  int64_t width = 0;
  int64_t height = 0;
  int64_t scale = 1;
};

// Fits a page of the given dots into the preview: a portrait paper starts 240 pixels wide, a
// landscape or square one 360 high, and the paper shrinks in steps of 10 until both sides stay
// below 365; too small once a side gets below 50 pixels. 64 bits: record values may be large.
PaperFit FitPaper(int64_t widthDots, int64_t heightDots) {
  int64_t w = 240;
  int64_t h = 360;
  for (;;) {
    if (w < 50 || h < 50) return {PaperFit::kTooSmall};
    if (widthDots < heightDots && widthDots > 0) {
      const int64_t s = widthDots * 1000 / w;
      h = heightDots * 1000 / s;
      if (h < 365) return {PaperFit::kSized, w, h, s};
      w -= 10;
    } else if (widthDots >= heightDots && heightDots > 0) {
      const int64_t s = heightDots * 1000 / h;
      w = widthDots * 1000 / s;
      if (w < 365) return {PaperFit::kSized, w, h, s};
      h -= 10;
    } else {
      return {PaperFit::kNoDots};
    }
  }
}

}  // namespace

void Tabpagelayout::RefreshPageLayout() {
  const PaperFit fit = FitPaper(values_.WidthDots, values_.HeightDots);
  if (fit.kind == PaperFit::kTooSmall) return;
  // Without dots the paper keeps its size and the scale stays 1.
  const int64_t scale = fit.scale;
  if (fit.kind == PaperFit::kSized) {
    SHpaper->setGeometry(kPaperLeft, kPaperTop, static_cast<int>(fit.width),
                         static_cast<int>(fit.height));
  }
  const QRect paper = SHpaper->geometry();
  SHshadow->resize(paper.size());

  const int border = static_cast<int>(SEborder->value() * int64_t{1000} / scale);
  const int cw = paper.width() - 2 * border;
  const int ch = paper.height() - 2 * border;
  const int areaLeft = paper.left() + border;
  const int areaTop = paper.top() + border;
  // A border wider than half the paper leaves an area of negative size: nothing is shown.
  SHcanvas->setGeometry(areaLeft, areaTop, std::max(cw, 0), std::max(ch, 0));

  Panel8->move(paper.left() + paper.width() + 10, paper.height() / 2 + 50);
  Panel9->move(paper.left() + paper.width() + 8, paper.height() + 10);

  int sampleWidth = cw * 2 / 3;
  int sampleHeight = cw * 4 / 9;
  int turnedWidth = cw * 4 / 9;
  int turnedHeight = cw * 2 / 3;
  if (CBstretch->isChecked()) {
    sampleWidth = cw - 1;
    sampleHeight = cw * 2 / 3;
    turnedWidth = ch * 2 / 3;
    turnedHeight = ch - 1;
  }
  if (links_.SamplePicture) {
    const QPixmap picture = links_.SamplePicture();
    if (!picture.isNull()) Sample->setPixmap(picture);
  }
  Sample->setGeometry(areaLeft, areaTop, std::max(sampleWidth, 0), std::max(sampleHeight, 0));
  Sample90->setGeometry(areaLeft + cw - turnedWidth, areaTop, std::max(turnedWidth, 0),
                        std::max(turnedHeight, 0));
  // A border that leaves no printable area shows no sample (it would lie beside the paper).
  const bool area = cw > 0 && ch > 0;
  Sample90->setVisible(area && CBlandscape->isChecked());
  Sample->setVisible(area && !CBlandscape->isChecked());

  const bool hqEngine = links_.HqEngineSelected && links_.HqEngineSelected();
  CBfitPdf->setEnabled(!CBpdfThroughBitmap->isChecked() && !hqEngine);
}
