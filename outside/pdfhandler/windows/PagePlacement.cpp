/*
 * Computes the position, size, rotation and render resolution of a page on the paper, in device
 * pixels.
 */
#include "PagePlacement.h"

#include <algorithm>
#include <cmath>

namespace pdfhandler {

Placement Place(double pageWidthPt, double pageHeightPt, const Paper& paper,
                const PrintOptions& options) {
  Placement place;
  // Only a page that is not square and whose landscape orientation differs from the paper's is
  // turned, for example a 595 x 842 pt page on 3300 x 2550 px paper.
  place.turned = options.autoRotateCenter && pageWidthPt != pageHeightPt &&
                 (pageWidthPt > pageHeightPt) != (paper.width > paper.height);
  // The page's size on the paper, in inches, before scaling.
  const double inchesAcross = (place.turned ? pageHeightPt : pageWidthPt) / 72.0;
  const double inchesDown = (place.turned ? pageWidthPt : pageHeightPt) / 72.0;
  double scale = 1.0;
  if (options.fitToPaper) {
    scale = std::min(paper.width / (inchesAcross * paper.dpiX),
                     paper.height / (inchesDown * paper.dpiY));
  }
  place.width = std::max(1, static_cast<int>(std::lround(inchesAcross * paper.dpiX * scale)));
  place.height = std::max(1, static_cast<int>(std::lround(inchesDown * paper.dpiY * scale)));
  if (options.autoRotateCenter) {
    place.x = (paper.width - place.width) / 2;
    place.y = (paper.height - place.height) / 2;
  }
  // Rendering at the larger device dpi times scale gives at least the drawn size in pixels each
  // way; for example, a scale of 0.94 at 300 dpi renders at about 282 dpi.
  place.dpi = std::max(paper.dpiX, paper.dpiY) * scale;
  return place;
}

}  // namespace pdfhandler
