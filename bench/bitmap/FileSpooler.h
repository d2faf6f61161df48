#pragma once
// A spooler with one printer whose documents go into a file: the benchmark measures turning
// pictures into print documents, not the spooler's own work.
#include <string>

#include "platform/Spooler.h"

std::unique_ptr<platform::Spooler> MakeFileSpooler(const std::string& outputPath);
