/*
 * Reads a queue's default media size and default resolution with one Get-Printer-Attributes
 * request, giving a printable size in millimetres and dots per inch. The printable width and
 * height are the media-col-default size less its four margins. Each value the queue does not
 * report, or reports as zero or less, falls back to fixed constants, and the fallback flag records
 * that either one did.
 */
#include "spooler/SpoolerSettings.h"

namespace platform::spooler {

Result<DeviceMetrics> ReadQueueMetrics(const Server& server, http_t* http,
                                       const std::string& printer) {
  static const char* const kWanted[] = {"media-col-default", "printer-resolution-default"};
  ipp_t* request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr,
               PrinterUri(printer).c_str());
  ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 2, nullptr,
                kWanted);
  Result<IppPtr> answer =
      Request(http, server, request, "/", "printer \"" + printer + "\" gave no page size");
  if (!answer) return answer.error();
  const IppPtr& response = *answer;

  DeviceMetrics metrics;
  bool haveSize = false;
  if (ipp_attribute_t* col =
          ippFindAttribute(response.get(), "media-col-default", IPP_TAG_BEGIN_COLLECTION)) {
    ipp_t* media = ippGetCollection(col, 0);
    ipp_attribute_t* sizeAttr = ippFindAttribute(media, "media-size", IPP_TAG_BEGIN_COLLECTION);
    if (sizeAttr) {
      ipp_t* size = ippGetCollection(sizeAttr, 0);
      ipp_attribute_t* x = ippFindAttribute(size, "x-dimension", IPP_TAG_INTEGER);
      ipp_attribute_t* y = ippFindAttribute(size, "y-dimension", IPP_TAG_INTEGER);
      // A margin the collection does not give counts as 0.
      auto margin = [media](const char* name) {
        ipp_attribute_t* a = ippFindAttribute(media, name, IPP_TAG_INTEGER);
        return a ? ippGetInteger(a, 0) : 0;
      };
      // Example: x-dimension 21000 and y-dimension 29700 with left and right margins of 500 give a
      // width of (21000 - 1000) / 100 = 200.0 mm and a height of 297.0 mm.
      if (x && y && ippGetInteger(x, 0) > 0 && ippGetInteger(y, 0) > 0) {
        // IPP gives hundredths of millimetres.
        metrics.printableWidthMm =
            (ippGetInteger(x, 0) - margin("media-left-margin") - margin("media-right-margin")) /
            100.0;
        metrics.printableHeightMm =
            (ippGetInteger(y, 0) - margin("media-top-margin") - margin("media-bottom-margin")) /
            100.0;
        haveSize = true;
      }
    }
  }
  bool haveResolution = false;
  if (ipp_attribute_t* res =
          ippFindAttribute(response.get(), "printer-resolution-default", IPP_TAG_RESOLUTION)) {
    ipp_res_t units;
    int yres = 0;
    int xres = ippGetResolution(res, 0, &yres, &units);
    if (units == IPP_RES_PER_CM) {
      // Dots per centimetre are turned into dots per inch rounded to nearest: 118 per cm gives 118
      // * 2.54 + 0.5 = 300.22, truncated to 300.
      xres = static_cast<int>(xres * 2.54 + 0.5);
      yres = static_cast<int>(yres * 2.54 + 0.5);
    }
    if (xres > 0 && yres > 0) {
      metrics.dpiX = xres;
      metrics.dpiY = yres;
      haveResolution = true;
    }
  }
  // Raw queues know neither a page nor a resolution: take an A4 page without margins at 300 dpi.
  if (!haveSize) {
    metrics.printableWidthMm = kFallbackWidthMm;
    metrics.printableHeightMm = kFallbackHeightMm;
  }
  if (!haveResolution) metrics.dpiX = metrics.dpiY = kFallbackDpi;
  // The size and the resolution fall back independently, and one fallback is enough to set the
  // flag.
  metrics.fallback = !haveSize || !haveResolution;
  return metrics;
}

}  // namespace platform::spooler
