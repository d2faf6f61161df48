#pragma once
// The file-type test that chooses a print path: an extension searched in a list of extensions.
#include <string_view>

// Upper-case extensions with their dots, joined by commas.
inline constexpr std::string_view kPdfExtensions = ".PDF";
inline constexpr std::string_view kGraphicsExtensions = ".BMP,.JPG,.JPEG,.GIF,.G3F,.G3N,.TIF,.TIFF";

// True when the upper-cased extension of the name (with its dot, at least two characters) occurs
// anywhere in the list as a substring, so a leading part of a listed extension matches too.
bool HasExtension(std::string_view list, std::string_view fileName);

enum class PrintPath { Pdf, Bitmap, Raw };

// The print path of a file by its extension: a PDF extension first, then a graphics extension,
// anything else prints raw.
PrintPath ChoosePrintPath(std::string_view fileName);
