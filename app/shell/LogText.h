#pragma once
// The log file "Spoolwatcher.log" read as text: its UTF-16LE lines as UTF-8, without line ends.
#include <string>
#include <vector>

// Every line of the log in the application directory (8-bit path); nothing when it is missing.
std::vector<std::string> LogFileLines(const std::string& appDirectory);
// The last `count` lines.
std::vector<std::string> LastLogLines(const std::string& appDirectory, std::size_t count);
