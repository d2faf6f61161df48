#pragma once
// What a print dialog chose for a printer, and those choices put into the printer's settings
// block (DevMode.h) the way the spooler itself expresses the printer's defaults there.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/DevMode.h"

namespace platform {

struct PrintChoices {
  // kDmOrientPortrait or kDmOrientLandscape; 0 leaves the block's orientation.
  int16_t orientation = 0;
  // The paper by its driver name ("A4", "Letter" …) or IPP media keyword and its size in tenths
  // of a millimetre, which is used when the name is unknown; empty and 0 leave the block's paper.
  std::string paperName;
  int paperWidth = 0;
  int paperLength = 0;
  // kDmDuplexSimplex, kDmDuplexVertical (long edge) or kDmDuplexHorizontal; 0 leaves it.
  int16_t duplex = 0;
  // kDmColorMonochrome or kDmColorColor; 0 leaves it.
  int16_t color = 0;
  // Copies per document; 0 leaves it.
  int16_t copies = 0;
  // Driver and job options as the dialog hands them to the spooler: PPD options ("InputSlot",
  // "Resolution", "PageSize", "Duplex" …) and IPP job attributes ("number-up" …), each with its
  // value. Those the public part carries (page size, resolution, duplex) go there; a colour model
  // ("ColorModel") sets the colour as well, monochrome for the grey models.
  std::vector<std::pair<std::string, std::string>> options;
};

// Puts the choices into a wide settings block as Printer::ReadSettings returns it; a value the
// printer reports no default for (its dmFields bit is clear) stays as it is. Returns the names of
// the choices the block cannot carry: a paper the spooler knows no size for, an option that the
// printer's driver does not have. Nothing of the block changes when it is not a printer's block.
std::vector<std::string> ApplyPrintChoices(const PrintChoices& choices,
                                           std::vector<uint8_t>& block);

}  // namespace platform
