#pragma once
// The commands of the helper spoolconvert (LimitedConversion.cpp) and the lines they report on
// standard output.
#include <string>

namespace spoolconvert {

// One line on standard output, at once: the program reads it while the helper runs.
void Say(const std::string& line);
// Reports a failure as "fail memory <why>" or "fail damaged <why>"; returns the exit code 2.
int Fail(const std::string& why);

// Every page into one multi-page TIFF, refused beyond pageLimit pages.
int ConvertPdf(double dpi, long pageLimit, const std::string& input, const std::string& output);
// One page (1-based) into a TIFF of its own.
int RenderPage(double dpi, int page, const std::string& input, const std::string& output);
// Every page of a picture decoded as the print path decodes it.
// input names the picture and tells its type; it is read from readFrom when that is not empty.
int DecodePicture(int neededSide, const std::string& input, const std::string& readFrom);

}  // namespace spoolconvert
