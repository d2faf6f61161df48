#pragma once
// The record kept beside a held copy, so that its jobs are followed again after a restart: one
// small text file per copy, "key=value" lines, names percent-encoded where they hold control
// characters.
#include <optional>
#include <string>

#include "kernel/HeldPrintFile.h"

std::string FormatHeldCopyRecord(const HeldPrintFile& held);

// The record's file name, printer and jobs (copyPath stays empty); nothing when the text is no
// complete record.
std::optional<HeldPrintFile> ParseHeldCopyRecord(const std::string& text);
