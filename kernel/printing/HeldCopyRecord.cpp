/*
 * Writes and reads the text record kept beside a held copy. The record is a fixed first line, then
 * key=value lines, each ended by a line break. Text values are percent-encoded, and jobs, uuids
 * and created are space-separated lists with one value per job. ParseHeldCopyRecord turns the
 * whole record down on a cut-short, malformed or inconsistent line rather than keeping part of it.
 */
#include "printing/HeldCopyRecord.h"

#include <charconv>
#include <cstdint>
#include <vector>

#include "platform/Text.h"
#include "printing/PercentEncoding.h"

namespace {

// The record's first line must match this exactly, or the record is not parsed.
constexpr const char* kFirstLine = "Spoolwatch held copy 1";
// An identity part that is not known.
constexpr const char* kNoUuid = "-";

// The space-separated values of a line, each read by `parse`; nothing when one does not parse.
template <typename T, typename Parse>
std::optional<std::vector<T>> ParseList(const std::string& text, Parse parse) {
  // Every field is parsed, empty ones too: an empty value, a doubled space or a trailing space
  // each hands an empty string to parse.
  std::vector<T> values;
  std::size_t start = 0;
  // Trace of "3 7": the fields are "3" (0 to 1) and "7" (2 to 3), then start is 4, past size 3,
  // and the loop ends.
  while (start <= text.size()) {
    std::size_t end = text.find(' ', start);
    if (end == std::string::npos) end = text.size();
    std::optional<T> value = parse(text.substr(start, end - start));
    if (!value) return std::nullopt;
    values.push_back(std::move(*value));
    start = end + 1;
  }
  return values;
}

template <typename T>
std::optional<T> ParseNumber(const std::string& text, T least) {
  T value = 0;
  const char* end = text.data() + text.size();
  // from_chars takes no leading space or plus sign, and a value beyond T's range is an error, so
  // both fail.
  auto [next, ec] = std::from_chars(text.data(), end, value);
  // next != end turns down trailing characters such as "12a"; least is 1 for job numbers and 0 for
  // times.
  if (ec != std::errc() || next != end || value < least) return std::nullopt;
  return value;
}

// A UUID kept on its line: printable, without spaces or escapes (anything else is not kept).
bool KeepableUuid(const std::string& uuid) {
  if (uuid.empty() || uuid == kNoUuid) return false;
  for (char c : uuid) {
    // Turns down control characters, space, DEL, the percent sign and any byte outside printable
    // ASCII, whether char is signed or not.
    if (c <= ' ' || c > '~' || c == '%') return false;
  }
  return true;
}

template <typename T, typename Text>
std::string JoinedLine(const std::vector<T>& values, Text text) {
  std::string line;
  for (const T& value : values) line += (line.empty() ? "" : " ") + text(value);
  return line;
}

}  // namespace

std::string FormatHeldCopyRecord(const HeldCopyRecord& record) {
  const HeldPrintFile& held = record.file;
  std::vector<HeldJobIdentity> identities = held.jobIdentities;
  // Resized so the uuids and created lines carry exactly one value per job, as the parser
  // requires.
  identities.resize(held.jobIds.size());
  std::string text = std::string(kFirstLine) + "\n";
  // A copy whose record was damaged or missing goes into "Failed" knowing neither: its record
  // then holds the move alone.
  if (!held.printer.empty())
    text += "printer=" + PercentEncoded(platform::Utf16ToUtf8(held.printer)) + "\n";
  // With no jobs, none of the three list lines is written, and the parser accepts such a record
  // only with a failed move.
  if (!held.jobIds.empty()) {
    text += "jobs=" + JoinedLine(held.jobIds, [](int32_t id) { return std::to_string(id); }) +
            "\nuuids=" +
            JoinedLine(identities,
                       [](const HeldJobIdentity& job) {
                         // An unknown or unkeepable UUID is written as "-", which the parser reads
                         // back as empty.
                         return KeepableUuid(job.uuid) ? job.uuid : std::string(kNoUuid);
                       }) +
            "\ncreated=" +
            JoinedLine(identities,
                       [](const HeldJobIdentity& job) {
                         // Zero or negative times are written as 0, the least value the parser
                         // takes.
                         return std::to_string(job.createdAt > 0 ? job.createdAt : 0);
                       }) +
            "\n";
  }
  // Always written, because the parser rejects a record with a missing or empty file line.
  text += "file=" + PercentEncoded(platform::Utf16ToUtf8(held.fileName)) + "\n";
  if (!held.inputFolder.empty())
    text += "folder=" + PercentEncoded(platform::Utf16ToUtf8(held.inputFolder)) + "\n";
  // Destination and line are written together; the parser demands both or neither.
  if (record.failedMove) {
    text += "failed-as=" + PercentEncoded(record.failedMove->destination) +
            "\nfailure=" + PercentEncoded(platform::Utf16ToUtf8(record.failedMove->line)) + "\n";
  }
  return text;
}

std::optional<HeldCopyRecord> ParseHeldCopyRecord(const std::string& text) {
  std::optional<std::string> printer;
  std::optional<std::string> file;
  std::optional<std::string> folder;
  std::optional<std::vector<int32_t>> jobs;
  std::optional<std::vector<std::string>> uuids;
  std::optional<std::vector<int64_t>> created;
  std::optional<std::string> failedAs;
  std::optional<std::string> failure;
  // Empty text never enters the loop and then fails for want of a file line.
  std::size_t start = 0;
  bool first = true;
  // Every line ends with a line break: a record cut short lacks its last one.
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    if (end == std::string::npos) return std::nullopt;
    const std::string line = text.substr(start, end - start);
    start = end + 1;
    if (first) {
      if (line != kFirstLine) return std::nullopt;
      first = false;
      continue;
    }
    const std::size_t equals = line.find('=');
    // An empty line or one without "=" rejects the record; the value is everything after the first
    // "=".
    if (equals == std::string::npos) return std::nullopt;
    const std::string key = line.substr(0, equals);
    const std::string value = line.substr(equals + 1);
    // Unknown keys match no branch and are skipped; a repeated key keeps its last value.
    std::optional<std::string>* encoded = key == "printer"     ? &printer
                                          : key == "file"      ? &file
                                          : key == "folder"    ? &folder
                                          : key == "failed-as" ? &failedAs
                                          : key == "failure"   ? &failure
                                                               : nullptr;
    if (encoded) {
      *encoded = PercentDecoded(value);
      if (!*encoded) return std::nullopt;
    } else if (key == "jobs") {
      jobs = ParseList<int32_t>(value,
                                [](const std::string& v) { return ParseNumber<int32_t>(v, 1); });
      if (!jobs) return std::nullopt;
    } else if (key == "uuids") {
      uuids = ParseList<std::string>(value, [](const std::string& v) {
        // An empty token rejects the list; "-" stands for an unknown UUID and becomes empty.
        return v.empty() ? std::nullopt : std::optional<std::string>(v == kNoUuid ? "" : v);
      });
      if (!uuids) return std::nullopt;
    } else if (key == "created") {
      created = ParseList<int64_t>(value,
                                   [](const std::string& v) { return ParseNumber<int64_t>(v, 0); });
      if (!created) return std::nullopt;
    }
  }
  if (!file || file->empty()) return std::nullopt;
  // Only a copy on its way into "Failed" may lack its printer and jobs.
  if (!failedAs && (!printer || printer->empty() || !jobs)) return std::nullopt;
  // A failed move without jobs gets an empty list, so the length checks below compare against
  // zero.
  if (!jobs) jobs.emplace();
  // Identities belong to the jobs one by one: a list of another length is no record of them.
  if ((uuids && uuids->size() != jobs->size()) || (created && created->size() != jobs->size()))
    return std::nullopt;
  if (failedAs.has_value() != failure.has_value() || (failedAs && failedAs->empty()))
    return std::nullopt;
  HeldCopyRecord record;
  HeldPrintFile& held = record.file;
  if (printer) held.printer = platform::Utf8ToUtf16(*printer);
  held.fileName = platform::Utf8ToUtf16(*file);
  if (folder) held.inputFolder = platform::Utf8ToUtf16(*folder);
  held.jobIds = std::move(*jobs);
  // Without uuids or created lines, each identity keeps its default parts. Example: jobs=4 9 with
  // uuids=- ab and no created line gives job 4 an empty UUID and job 9 the UUID ab, both with
  // default times.
  held.jobIdentities.resize(held.jobIds.size());
  for (std::size_t i = 0; i < held.jobIds.size(); ++i) {
    if (uuids) held.jobIdentities[i].uuid = (*uuids)[i];
    if (created) held.jobIdentities[i].createdAt = (*created)[i];
  }
  if (failedAs) record.failedMove = FailedMove{*failedAs, platform::Utf8ToUtf16(*failure)};
  return record;
}
