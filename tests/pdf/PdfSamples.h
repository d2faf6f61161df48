#pragma once
// PDFs made for the tests with cairo: pages that tell which page they are by their colour.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

typedef struct _cairo_surface cairo_surface_t;
typedef struct _cairo cairo_t;

// Ends the drawing of a PDF made with cairo and writes the file; throws when cairo could not.
void FinishPdf(cairo_surface_t* surface, cairo_t* cr, const std::string& path);

struct SamplePage {
  double widthPt = 595.28;  // A4 portrait
  double heightPt = 841.89;
};

// The colour that fills page n (1-based) of a sample PDF, as 0xRRGGBB.
uint32_t SamplePageColour(int page);

// Writes a PDF whose page n is filled with SamplePageColour(n) and carries a bar n units long.
void WriteSamplePdf(const std::string& path, const std::vector<SamplePage>& pages);
void WriteSamplePdf(const std::string& path, int pageCount);

// Paints a picture of width x height pixels onto the page, its top left at (left, top) points, each
// pixel scaleX x scaleY points; pixel(x, y) gives its colour as 0xRRGGBB, asked row by row from
// the top.
void PaintPicture(cairo_t* cr, int width, int height,
                  const std::function<uint32_t(int x, int y)>& pixel, double left, double top,
                  double scaleX, double scaleY);

// A file that starts like a PDF but holds no readable document.
void WriteDamagedPdf(const std::string& path);

// The colour in the middle of each page of a PDF (bytes as a printer received them), read with
// the render core; empty when it cannot be read.
std::vector<uint32_t> PdfPageCentreColours(const std::string& pdfBytes);

// A one-page PDF, drawn as cairo draws onto a transparent page: a red square painted with the
// Difference blend mode (red as the page shows it; cyan if it were blended with the white paper)
// and beside it red at half opacity (pink on white either way). Centres: PdfBlendSpots().
void WriteBlendPdf(const std::string& path);
struct BlendSpots {
  double differenceX, differenceY, halfX, halfY;  // in points from the top left
};
BlendSpots PdfBlendSpots();
