// The page layout tab on real widgets: its controls as the window starts them, the preview's sizes
// for typed page sizes and borders, the switches' rules, and the trip of every field through a
// channel record and back.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QtTest/QTest>
#include <cstring>
#include <string>
#include <vector>

#include "TabprintersSupport.h"
#include "help/TKHelp.h"
#include "tabpagelayout/Tabpagelayout.h"

namespace {

// Keys as the user presses them, replacing what the field holds.
void Type(QLineEdit* field, const QString& text) {
  // Selecting all first makes the keys replace the field's content. An empty text needs a
  // Backspace on the selection, because typing no keys would leave the old text in place.
  field->selectAll();
  if (text.isEmpty()) {
    QTest::keyClick(field, Qt::Key_Backspace);
  } else {
    QTest::keyClicks(field, text);
  }
}

// Position and size in the parent's coordinates, the frame in which the preview's pieces are
// compared.
QRect Geometry(const QWidget* w) {
  return w->geometry();
}

// The tab works on the fixture's values: tests set DpiX/DpiY here before typing and read WidthMm
// back. The tab is declared last, so it is built after every member it uses.
class PageLayoutTab : public testing::Test {
 protected:
  // The signal handlers stand in for the window: each text note edit is counted and stored into
  // `edit` at once. A printer check request runs `printerCheck` only when a test has set one.
  PageLayoutTab() : tab(values, Links()) {
    tab.resize(1100, 500);
    QObject::connect(&tab, &Tabpagelayout::TextNoteEdited, [this] {
      ++controlsToChannel;
      tab.StoreIntoChannel(edit);
    });
    QObject::connect(&tab, &Tabpagelayout::PrinterCheckWanted, [this] {
      if (printerCheck) printerCheck();
    });
  }

  // The lambda reads `hqEngine` at each call, so a test can switch engines between refreshes
  // without rebuilding the tab.
  PageLayoutLinks Links() {
    PageLayoutLinks links;
    links.HqEngineSelected = [this] { return hqEngine; };
    return links;
  }

  // A page as the printer check would report it, typed in millimetres.
  void Page(int dpiX, int dpiY, const QString& widthMm, const QString& heightMm) {
    // The resolution is set before typing, because typing recomputes the dots from the millimetres
    // and the current resolution.
    values.DpiX = dpiX;
    values.DpiY = dpiY;
    Type(tab.EDwidthmm, widthMm);
    Type(tab.EDheightmm, heightMm);
  }

  PageLayoutValues values;
  bool hqEngine = false;
  int controlsToChannel = 0;
  std::function<void()> printerCheck;
  // Receives the text note each time the tab reports an edit.
  PrintChannel edit = PrintChannel::Zero();
  Tabpagelayout tab;
};

// A fresh tab has no page size and no resolution. The height column (Panel8) and the border panel
// (Panel9) must then keep clear of the paper, the width row and each other.
TEST_F(PageLayoutTab, WithoutAChannelNothingOverlapsAndTheSampleStaysOnThePaper) {
  // Fresh: no page size, no resolution, as when no channel is open.
  const QRect paper = Geometry(tab.SHpaper);
  for (const QWidget* panel :
       {static_cast<QWidget*>(tab.Panel8), static_cast<QWidget*>(tab.Panel9)}) {
    EXPECT_FALSE(panel->geometry().intersects(paper)) << panel->objectName().toStdString();
    for (const QWidget* row :
         {static_cast<QWidget*>(tab.EDwidthmm), static_cast<QWidget*>(tab.LBdpiX),
          static_cast<QWidget*>(tab.LBwidthdots)}) {
      const QRect a = panel->geometry();
      const QRect b = row->geometry();
      EXPECT_FALSE(a.intersects(b))
          << panel->objectName().toStdString() << " " << a.x() << "," << a.y() << " " << a.width()
          << "x" << a.height() << " over " << row->objectName().toStdString() << " " << b.x() << ","
          << b.y() << " " << b.width() << "x" << b.height();
    }
  }
  EXPECT_FALSE(tab.Panel8->geometry().intersects(tab.Panel9->geometry()));
  // A border typed in without any page size: no sample beside the paper.
  for (const char* border : {"0", "200"}) {
    tab.SEborder->selectAll();
    QTest::keyClicks(tab.SEborder, QString::fromLatin1(border));
    for (const QLabel* sample : {tab.Sample, tab.Sample90}) {
      if (!sample->isHidden()) {
        EXPECT_TRUE(Geometry(tab.SHpaper).contains(Geometry(sample)))
            << sample->objectName().toStdString() << " border " << border;
      }
    }
  }
}

// Start texts of the controls, read through the "text" property, which labels, buttons, check
// boxes and line edits all have.
TEST_F(PageLayoutTab, ControlsStartAsTheWindowShowsThem) {
  struct Named {
    const char* name;
    QString text;
  };
  const Named texts[] = {
      {"CBstretch", "Fit image to page"},
      {"CBneverScale", "Never scale image"},
      {"CBlandscape", "Force landscape orientation "},
      {"CBportrait", "or ...........portrait orientation"},
      {"CBpdfThroughBitmap", "Use intermediate bitmap file"},
      {"CBfitPdf", "Scale page to paper size"},
      {"CBwatermark", "Enable watermark image"},
      {"CBstretchWMhor", "Stretch horizontally"},
      {"CBstretchWMvert", "Stretch vertically"},
      {"BNreset", "Reset to printer defaults"},
      {"BNoverwriteChannel2", "Save changes"},
      {"LBchannelNo", " Print channel XX "},
      {"LBdpiX", "000 dpi"},
      {"LBdpiY", "000 dpi"},
      {"LBwidthdots", "0000 dots"},
      {"LBheightdots", "0000 dots"},
      {"EDheader", "Spoolwatch file <N>"},
  };
  for (const Named& n : texts) {
    // Looked up by object name anywhere below the tab.
    QObject* control = tab.findChild<QObject*>(QString::fromLatin1(n.name));
    ASSERT_NE(control, nullptr) << n.name;
    EXPECT_EQ(control->property("text").toString(), n.text) << n.name;
  }
  // Legends have no object names to look up, so any label with exactly that text counts.
  for (const char* legend : {"Optional white border [dots] ", "Start ESC-code (optional)",
                             "Stop ESC-code (optional)", "Position of\ntext note",
                             "<D> Date\n<P> Current page\n<A> Pages total\n<N> Dokument name"}) {
    bool found = false;
    for (const QLabel* label : tab.findChildren<QLabel*>())
      found = found || label->text() == QString::fromLatin1(legend);
    EXPECT_TRUE(found) << legend;
  }
  // Three digits for each page size in millimetres, 63 characters for the text note and 127 for
  // each ESC sequence.
  const std::pair<QLineEdit*, int> lengths[] = {{tab.EDwidthmm, 3},
                                                {tab.EDheightmm, 3},
                                                {tab.EDheader, 63},
                                                {tab.EDstart, 127},
                                                {tab.EDstop, 127}};
  for (const auto& [field, length] : lengths) {
    EXPECT_EQ(field->maxLength(), length) << field->objectName().toStdString();
  }
  EXPECT_EQ(tab.SEborder->minimum(), 0);
  EXPECT_EQ(tab.SEborder->maximum(), 9999);
  EXPECT_EQ(tab.SEborder->singleStep(), 10);
  EXPECT_TRUE(tab.CBfitPdf->isChecked());
  EXPECT_TRUE(tab.RBf->isChecked());
  for (QRadioButton* other : {tab.RBa, tab.RBb, tab.RBc, tab.RBd, tab.RBe})
    EXPECT_FALSE(other->isChecked());
  EXPECT_FALSE(tab.BNoverwriteChannel2->isEnabled());
  EXPECT_TRUE(tab.SHsaveSignal2->isHidden());
  // The height column moves with the paper; the border sits beside it.
  for (QWidget* inPanel8 :
       {static_cast<QWidget*>(tab.EDheightmm), static_cast<QWidget*>(tab.LBdpiY),
        static_cast<QWidget*>(tab.LBheightdots)})
    EXPECT_EQ(inPanel8->parentWidget(), tab.Panel8);
  EXPECT_EQ(tab.SEborder->parentWidget(), tab.Panel9);
  EXPECT_EQ(tab.HelpBitmap->Paragraph(), "#1");
  EXPECT_FALSE(tab.HelpBitmap->toPlainText().isEmpty());
  // The help panel shows the paragraph of the hint found on a control or its nearest ancestor.
  auto hintOf = [](const QWidget* w) {
    for (; w != nullptr; w = w->parentWidget()) {
      const QString hint = w->property("hint").toString();
      if (!hint.isEmpty()) return hint;
    }
    return QString();
  };
  const std::pair<QWidget*, const char*> hints[] = {{tab.CBpdfThroughBitmap, "#7"},
                                                    {tab.CBfitPdf, "#14"},
                                                    {tab.CBwatermark, "#8"},
                                                    {tab.CBstretchWMhor, "#8"},
                                                    {tab.CBstretchWMvert, "#8"},
                                                    {tab.EDstart, "#9"},
                                                    {tab.EDstop, "#9"},
                                                    {tab.SHpaper, "#10"},
                                                    {tab.SHshadow, "#10"},
                                                    {tab.SHcanvas, "#10"},
                                                    {tab.Sample, "#10"},
                                                    {tab.Sample90, "#10"},
                                                    {tab.SEborder, "#10"}};
  for (const auto& [control, hint] : hints)
    EXPECT_EQ(hintOf(control), QString::fromLatin1(hint)) << control->objectName().toStdString();
  // Neither the fit check box nor any of its ancestors has a hint.
  EXPECT_EQ(hintOf(tab.CBstretch), QString());
}

// Dots are millimetres times dpi over 25.4, cut down to whole dots: 210 mm at 600 dpi is 4960.6,
// shown as "4960 dots", and 297 mm is 7015.7, shown as 7015. The paper keeps the page's
// proportions: 4960/7015 times 339 is 239.7, so it is 240 x 339.
TEST_F(PageLayoutTab, TypedMillimetresGiveDotsAndSizeThePaper) {
  struct Step {
    int dpiX, dpiY;
    QString widthMm, heightMm;
    QString widthDots, heightDots;
    QSize paper;
  };
  const Step steps[] = {
      {600, 600, "210", "297", "4960 dots", "7015 dots", {240, 339}},
      {600, 600, "297", "210", "7015 dots", "4960 dots", {353, 250}},
      // No width dots: the paper keeps its previous size.
      {600, 600, "abc", "210", "0 dots", "4960 dots", {353, 250}},
      {600, 600, "0", "297", "0 dots", "7015 dots", {353, 250}},
      {600, 600, "", "297", "0 dots", "7015 dots", {353, 250}},
      // Each direction with its own resolution.
      // 2480 x 7015 dots: 240 wide would be 678 high, so the paper narrows to 120 x 339.
      {300, 600, "210", "297", "2480 dots", "7015 dots", {120, 339}},
      // 23 x 23598 dots would need a paper below 50 pixels: the preview stays as it was.
      {600, 600, "1", "999", "23 dots", "23598 dots", {120, 339}},
  };
  for (const Step& s : steps) {
    Page(s.dpiX, s.dpiY, s.widthMm, s.heightMm);
    SCOPED_TRACE(s.widthMm.toStdString() + " x " + s.heightMm.toStdString());
    EXPECT_EQ(tab.LBwidthdots->text(), s.widthDots);
    EXPECT_EQ(tab.LBheightdots->text(), s.heightDots);
    // The working width follows the typed text: "abc" and "" read as 0.
    EXPECT_EQ(values.WidthMm, s.widthMm.toInt());
    EXPECT_EQ(values.DpiX, s.dpiX);
    const QSize expected = s.paper;
    EXPECT_EQ(tab.SHpaper->size(), expected);
    EXPECT_EQ(tab.SHshadow->size(), expected);
    // The paper's corner never moves. For 240 x 339, Panel8 sits at kPaperLeft + 250, 219 and
    // Panel9 at kPaperLeft + 248, 349.
    EXPECT_EQ(tab.SHpaper->pos(), QPoint(Tabpagelayout::kPaperLeft, Tabpagelayout::kPaperTop));
    // The height column beside the paper's middle, the border beside its foot.
    EXPECT_EQ(tab.Panel8->pos(), QPoint(Tabpagelayout::kPaperLeft + expected.width() + 10,
                                        expected.height() / 2 + 50));
    EXPECT_EQ(tab.Panel9->pos(),
              QPoint(Tabpagelayout::kPaperLeft + expected.width() + 8, expected.height() + 10));
  }
}

TEST_F(PageLayoutTab, BorderShrinksThePrintableAreaAndTheSamples) {
  // 4960 dots over 240 pixels is 20.666 dots per pixel. A border of 200 dots is 9.68 pixels, cut
  // to 9, leaving 240 - 18 = 222 by 339 - 18 = 321.
  Page(600, 600, "210", "297");  // 240 x 339 pixels, 20666 dots per 1000 pixels
  const int left = Tabpagelayout::kPaperLeft;
  const int top = Tabpagelayout::kPaperTop;
  struct Case {
    int border;
    QRect canvas;
    QRect sample;
  };
  const Case cases[] = {
      {0, {left, top, 240, 339}, {left, top, 160, 106}},
      // 200 dots are 9 pixels on each side.
      {200, {left + 9, top + 9, 222, 321}, {left + 9, top + 9, 148, 98}},
      // 2600 dots are 125 pixels: wider than half the paper, the area is of negative width and
      // shows nothing.
      {2600, {left + 125, top + 125, 0, 89}, {left + 125, top + 125, 0, 0}},
  };
  for (const Case& c : cases) {
    // Setting the value without keys still reshapes the canvas and sample, while the paper keeps
    // its size.
    tab.SEborder->setValue(c.border);
    SCOPED_TRACE(c.border);
    EXPECT_EQ(Geometry(tab.SHcanvas), c.canvas);
    EXPECT_EQ(Geometry(tab.Sample), c.sample);
    EXPECT_EQ(tab.SHpaper->size(), QSize(240, 339));
  }
}

// An empty border text confirmed with Enter reads as 0, not as the 200 it held before.
TEST_F(PageLayoutTab, BorderTextThatIsNoNumberReadsAsZero) {
  tab.SEborder->setValue(200);
  tab.SEborder->selectAll();
  QTest::keyClick(tab.SEborder, Qt::Key_Backspace);
  QTest::keyClick(tab.SEborder, Qt::Key_Enter);
  EXPECT_EQ(tab.SEborder->value(), 0);
}

// Fitting stretches the sample to 239 x 160 and the turned sample to 226 x 338. The turned one
// stays against the paper's right edge, at x = left + 240 - its width. Landscape changes which
// sample is visible, not their geometry.
TEST_F(PageLayoutTab, SamplesFollowFitAndLandscape) {
  Page(600, 600, "210", "297");
  const int left = Tabpagelayout::kPaperLeft;
  const int top = Tabpagelayout::kPaperTop;
  struct Case {
    bool stretch, landscape;
    QRect sample, turned;
  };
  // Printable area 240 x 339 without a border.
  const Case cases[] = {
      {false, false, {left, top, 160, 106}, {left + 240 - 106, top, 106, 160}},
      {true, false, {left, top, 239, 160}, {left + 240 - 226, top, 226, 338}},
      {true, true, {left, top, 239, 160}, {left + 240 - 226, top, 226, 338}},
      {false, true, {left, top, 160, 106}, {left + 240 - 106, top, 106, 160}},
  };
  for (const Case& c : cases) {
    if (tab.CBstretch->isChecked() != c.stretch) tab.CBstretch->click();
    if (tab.CBlandscape->isChecked() != c.landscape) tab.CBlandscape->click();
    SCOPED_TRACE(std::string(c.stretch ? "fit" : "natural") + (c.landscape ? " landscape" : ""));
    EXPECT_EQ(Geometry(tab.Sample), c.sample);
    EXPECT_EQ(Geometry(tab.Sample90), c.turned);
    EXPECT_EQ(tab.Sample->isHidden(), c.landscape);
    EXPECT_EQ(tab.Sample90->isHidden(), !c.landscape);
  }
}

// Before any picture is supplied, the upright sample holds a wider-than-tall picture and the
// turned sample a taller-than-wide one.
TEST_F(PageLayoutTab, SampleShowsTheMainWindowPictureAtEveryRefresh) {
  // Without a picture from the window the tab's own landscape picture stands in.
  EXPECT_GT(tab.Sample->pixmap().width(), tab.Sample->pixmap().height());
  EXPECT_GT(tab.Sample90->pixmap().height(), tab.Sample90->pixmap().width());
  QSize pictureSize(281, 150);
  // Called at each refresh, so changing `pictureSize` and refreshing shows the new size. The
  // pixmap keeps the picture's own size rather than being scaled to the sample.
  tab.Links().SamplePicture = [&] {
    QPixmap picture(pictureSize);
    picture.fill(Qt::red);
    return picture;
  };
  Page(600, 600, "210", "297");
  EXPECT_EQ(tab.Sample->pixmap().size(), QSize(281, 150));
  pictureSize = QSize(100, 50);
  tab.RefreshPageLayout();
  EXPECT_EQ(tab.Sample->pixmap().size(), QSize(100, 50));
  // The turned sample keeps its own picture.
  EXPECT_GT(tab.Sample90->pixmap().height(), tab.Sample90->pixmap().width());
}

// All four boxes are cleared before each case, then clicked in the given order. Landscape and
// portrait clear each other, but both may be clear. Never scale clears fit, while fit leaves never
// scale set.
TEST_F(PageLayoutTab, SwitchRulesOnClicks) {
  struct Case {
    const char* what;
    std::vector<QCheckBox*> clicks;
    bool stretch, neverScale, landscape, portrait;
  };
  const Case cases[] = {
      {"landscape clears portrait", {tab.CBportrait, tab.CBlandscape}, false, false, true, false},
      {"portrait clears landscape", {tab.CBlandscape, tab.CBportrait}, false, false, false, true},
      {"both may be clear", {tab.CBlandscape, tab.CBlandscape}, false, false, false, false},
      {"never scale clears fit", {tab.CBstretch, tab.CBneverScale}, false, true, false, false},
      {"fit keeps never scale", {tab.CBneverScale, tab.CBstretch}, true, true, false, false},
      {"clearing never scale keeps fit clear",
       {tab.CBstretch, tab.CBneverScale, tab.CBneverScale},
       false,
       false,
       false,
       false},
  };
  for (const Case& c : cases) {
    for (QCheckBox* box : {tab.CBstretch, tab.CBneverScale, tab.CBlandscape, tab.CBportrait})
      box->setChecked(false);
    for (QCheckBox* box : c.clicks) box->click();
    EXPECT_EQ(tab.CBstretch->isChecked(), c.stretch) << c.what;
    EXPECT_EQ(tab.CBneverScale->isChecked(), c.neverScale) << c.what;
    EXPECT_EQ(tab.CBlandscape->isChecked(), c.landscape) << c.what;
    EXPECT_EQ(tab.CBportrait->isChecked(), c.portrait) << c.what;
  }
}

// Fitting a PDF page is enabled only with the standard engine and no intermediate bitmap.
TEST_F(PageLayoutTab, PdfFitOnlyWithTheStandardEngineAndNoBitmap) {
  Page(600, 600, "210", "297");
  struct Case {
    bool hq, viaBitmap, enabled;
  };
  const Case cases[] = {
      {false, false, true}, {false, true, false}, {true, false, false}, {true, true, false}};
  for (const Case& c : cases) {
    hqEngine = c.hq;
    // When the box already has the wanted state, the refresh is called instead, so the tab asks
    // the engine link again after `hqEngine` changed.
    if (tab.CBpdfThroughBitmap->isChecked() != c.viaBitmap) {
      tab.CBpdfThroughBitmap->click();
    } else {
      tab.RefreshPageLayout();
    }
    EXPECT_EQ(tab.CBfitPdf->isEnabled(), c.enabled) << c.hq << c.viaBitmap;
    EXPECT_EQ(tab.PdfViaBitmapChecked(), c.viaBitmap);
  }
  // The print channel tab decides it too, after loading a channel.
  tab.EnablePdfFit(true);
  EXPECT_TRUE(tab.CBfitPdf->isEnabled());
}

// 70 keys are typed into a 63-character field. Each accepted key emits an edit, so the record is
// stored at least 63 times and ends with the 63 characters and a zero after them.
TEST_F(PageLayoutTab, TextNoteKeysReachTheWorkingCopyAtOnce) {
  const QString typed = QString(70, QLatin1Char('n'));
  Type(tab.EDheader, typed);
  EXPECT_EQ(tab.EDheader->text(), typed.left(63));
  EXPECT_GE(controlsToChannel, 63);
  EXPECT_EQ(QString::fromStdU16String(edit.TextNote.Get()), typed.left(63));
  EXPECT_EQ(edit.TextNote.At(63), 0);
}

// Every field the tab shows, as a record holds it.
struct LayoutFields {
  std::u16string note;
  std::string start, stop;
  int32_t border, widthMm, heightMm;
  uint8_t neverScale, fit, landscape, portrait, viaBitmap, noFit, watermark, wmH, wmV;
  char position;
};

// Zero() is overwritten by the 0xA5 fill, so every byte the tab has no control for, padding
// included, holds a known pattern. The resolution is fixed at 1200 x 600 to match the tab's
// working values in the round trip.
PrintChannel WithFields(const LayoutFields& f) {
  // Bytes the tab has no control for: they must come back as they were.
  PrintChannel c = PrintChannel::Zero();
  std::memset(static_cast<void*>(&c), 0xA5, sizeof c);
  c.TextNote.Set(f.note);
  c.StartSequence.Set(f.start);
  c.StopSequence.Set(f.stop);
  c.BorderDots.Set(f.border);
  c.PageWidthMm.Set(f.widthMm);
  c.PageHeightMm.Set(f.heightMm);
  c.PrinterDpiX.Set(1200);
  c.PrinterDpiY.Set(600);
  c.NeverScale = f.neverScale;
  c.FitToPage = f.fit;
  c.ForceLandscape = f.landscape;
  c.ForcePortrait = f.portrait;
  c.PdfViaBitmap = f.viaBitmap;
  c.PdfNoFit = f.noFit;
  c.WatermarkEnabled = f.watermark;
  c.WatermarkStretchH = f.wmH;
  c.WatermarkStretchV = f.wmV;
  c.TextNotePosition = f.position;
  return c;
}

// The target record is built from other values over the same 0xA5 filler. Comparing all kSize
// bytes therefore shows that the tab writes every field it shows and writes nothing else.
TEST_F(PageLayoutTab, EveryFieldGoesThroughTheRecordAndBack) {
  const LayoutFields records[] = {
      {u"Page <P> of <A>, <D> \u00e9t\u00e9", "[27]E\xC3\xA9", "[12]", 350, 210, 297, 1, 0, 1, 0, 1,
       1, 1, 0, 1, 'A'},
      {u"", "", "[27]&l0O", 0, 297, 210, 0, 1, 0, 1, 0, 0, 0, 1, 0, 'D'},
      {u"x", "s", "", 9990, 999, 1, 0, 0, 0, 0, 0, 1, 1, 1, 1, 'F'},
  };
  // Stored resolutions come from these working values, not from the loaded record, so they must
  // equal the record's 1200 x 600 for the bytes to match.
  values.DpiX = 1200;
  values.DpiY = 600;
  for (const LayoutFields& f : records) {
    const PrintChannel source = WithFields(f);
    tab.LoadFromChannel(source);
    PrintChannel stored =
        WithFields(LayoutFields{u"old", "old", "old", 1, 2, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 'B'});
    tab.StoreIntoChannel(stored);
    EXPECT_EQ(std::memcmp(stored.Bytes(), source.Bytes(), PrintChannel::kSize), 0)
        << std::string(f.start) << " / " << f.position;
  }
  // What the controls showed for the last record.
  EXPECT_EQ(tab.EDwidthmm->text(), "999");
  EXPECT_EQ(tab.SEborder->value(), 9990);
  // The last record has PdfNoFit set, which shows as the fit box unchecked.
  EXPECT_FALSE(tab.CBfitPdf->isChecked());
  EXPECT_EQ(tab.LBdpiX->text(), "1200 dpi");
  EXPECT_EQ(tab.LBdpiY->text(), "600 dpi");
}

// Stored values come from the field texts and the working resolution. "2x" reads as 0, and the
// resolution is the 300 x 150 set here, not a label's text.
TEST_F(PageLayoutTab, StoredValuesComeFromTextsAndWorkingValues) {
  values.DpiX = 300;
  values.DpiY = 150;
  const QString eAcute = QString(QChar(0xE9));
  Type(tab.EDwidthmm, "2x");
  Type(tab.EDheightmm, "150");
  tab.EDstart->setText(QString(127, QLatin1Char('a')));
  // setText bypasses the keys. The field's limit counts characters, so all 127 é fit into the
  // field, while the record's byte limit applies when storing.
  tab.EDstop->setText(eAcute.repeated(127));
  PrintChannel c = PrintChannel::Zero();
  tab.StoreIntoChannel(c);
  EXPECT_EQ(c.PageWidthMm.Get(), 0);
  EXPECT_EQ(c.PageHeightMm.Get(), 150);
  EXPECT_EQ(c.PrinterDpiX.Get(), 300);
  EXPECT_EQ(c.PrinterDpiY.Get(), 150);
  EXPECT_EQ(c.StartSequence.Get(), std::string(127, 'a'));
  // Two bytes per character in UTF-8: 63 whole characters fit into 127 bytes.
  std::string sixtyThree;
  for (int i = 0; i < 63; ++i) sixtyThree += "\xC3\xA9";
  EXPECT_EQ(c.StopSequence.Get(), sixtyThree);
}

// Cases depend on their order. The unknown-letter and no-letter cases store 'C' because the case
// before them left the top right button checked.
TEST_F(PageLayoutTab, TextNotePositionLettersAndChecks) {
  struct Case {
    const char* what;
    char load;                           // letter of the loaded record
    std::vector<QRadioButton*> checked;  // then checked by hand, none for "as loaded"
    char before;                         // letter of the record stored into
    char stored;
  };
  const Case cases[] = {
      {"C shows the top right button", 'C', {}, 'A', 'C'},
      {"an unknown letter keeps what is shown", 'x', {}, 'A', 'C'},
      {"no letter keeps what is shown", '\0', {}, 'B', 'C'},
      {"the user's choice", 'C', {tab.RBe}, 'A', 'E'},
      {"the last checked one wins", 'A', {tab.RBb, tab.RBe}, 'A', 'E'},
      {"none checked keeps the letter", 'A', {nullptr}, 'Q', 'Q'},
  };
  const std::vector<QRadioButton*> all = {tab.RBa, tab.RBb, tab.RBc, tab.RBd, tab.RBe, tab.RBf};
  for (const Case& c : cases) {
    PrintChannel loaded = PrintChannel::Zero();
    loaded.TextNotePosition = c.load;
    tab.LoadFromChannel(loaded);
    if (!c.checked.empty()) {
      // Several at once only happen when the buttons stop excluding each other.
      for (QRadioButton* b : all) {
        b->setAutoExclusive(false);
        b->setChecked(false);
      }
      for (QRadioButton* b : c.checked)
        if (b) b->setChecked(true);
    }
    PrintChannel stored = PrintChannel::Zero();
    stored.TextNotePosition = c.before;
    tab.StoreIntoChannel(stored);
    EXPECT_EQ(stored.TextNotePosition, c.stored) << c.what;
    // Leaves only the top right button checked and exclusivity restored, so the next case starts
    // from 'C' as the first one did.
    if (!c.checked.empty()) {
      for (QRadioButton* b : all) b->setChecked(false);
      tab.RBc->setChecked(true);
      for (QRadioButton* b : all) b->setAutoExclusive(true);
    }
  }
}

TEST_F(PageLayoutTab, ResetLetsThePrinterCheckRefillThePageSize) {
  Page(600, 600, "100", "abc");
  QString widthSeen = "unset", heightSeen = "unset";
  // What the printer check does with empty fields.
  printerCheck = [&] {
    widthSeen = tab.EDwidthmm->text();
    heightSeen = tab.EDheightmm->text();
    tab.EDwidthmm->setText("210");
    tab.EDheightmm->setText("297");
    values.WidthMm = 210;
    values.HeightMm = 297;
    values.ComputeDots();
    tab.ShowLayoutValues();
  };
  tab.BNreset->click();
  EXPECT_EQ(widthSeen, "");
  EXPECT_EQ(heightSeen, "");
  EXPECT_EQ(tab.LBwidthdots->text(), "4960 dots");
  // The preview follows the refilled size.
  EXPECT_EQ(tab.SHpaper->size(), QSize(240, 339));
}

// The first argument enables the save button, and the second shows the save signal only while the
// button is enabled. The channel number label carries no padding blanks once set. Each click on
// the enabled button emits one save signal.
TEST_F(PageLayoutTab, FollowsTheChannelTabsSaveStateAndNumber) {
  tab.ShowSaveState(true, true);
  EXPECT_TRUE(tab.BNoverwriteChannel2->isEnabled());
  EXPECT_FALSE(tab.SHsaveSignal2->isHidden());
  tab.ShowSaveState(true, false);
  EXPECT_TRUE(tab.SHsaveSignal2->isHidden());
  tab.ShowSaveState(false, false);
  EXPECT_FALSE(tab.BNoverwriteChannel2->isEnabled());
  tab.ShowChannelNumber(12);
  EXPECT_EQ(tab.LBchannelNo->text(), "Print channel 12");
  tab.SetBorderDots(200);
  EXPECT_EQ(tab.SEborder->value(), 200);
  int saves = 0;
  QObject::connect(&tab, &Tabpagelayout::SaveChangesClicked, [&] { ++saves; });
  tab.ShowSaveState(true, false);
  tab.BNoverwriteChannel2->click();
  EXPECT_EQ(saves, 1);
}

}  // namespace
