#pragma once
// A channel record as the shell shows it: its fields by the names of the options that set them,
// as text lines (`channel show`), a table row (`channel list`) or a JSON object (`--json`).
#include <string>
#include <variant>
#include <vector>

#include "kernel/PrintChannel.h"

struct ChannelField {
  std::string name;
  std::variant<std::string, int, bool> value;
};

// Every field the window edits, plus the id (index + 1), the printer's page metrics and whether
// the channel carries driver settings of its own.
std::vector<ChannelField> ChannelFields(const PrintChannel& channel, int id);

// "name: value" lines.
std::string ChannelText(const std::vector<ChannelField>& fields);
// One JSON object on one line.
std::string ChannelJson(const std::vector<ChannelField>& fields);
// One line of the list: id, active, folder → printer.
std::string ChannelRow(const PrintChannel& channel, int id);
