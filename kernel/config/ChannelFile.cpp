// The channel file: reading (with the conversion of version-401 files) and writing.
#include "config/ChannelFile.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "KernelState.h"
#include "config/DamagedChannelFile.h"
#include "kernel/Kernel.h"
#include "platform/Files.h"
#include "platform/Path.h"
#include "platform/Text.h"

namespace channelfile {

namespace {

// Reads one record; a record that the file does not fully hold stays all zero (hence inactive).
template <class Record>
void ReadRecord(platform::File& file, Record& record) {
  // A failed read counts as zero bytes, so a read error and a file that ends early are handled
  // alike, and the record is replaced whole rather than left half filled.
  if (file.Read(record.Bytes(), Record::kSize).value_or(0) != Record::kSize)
    record = Record::Zero();
}

// Reads the signed decimal at offset and stops at the first non-digit. An offset past the end, or
// no digits, gives 0. Example: the header text "Channels=0012 DATA" read at the count offset gives
// 12.
int32_t ParseNumber(std::string_view header, std::size_t offset) {
  if (offset >= header.size()) return 0;
  std::string_view t = header.substr(offset);
  bool negative = false;
  if (!t.empty() && (t.front() == '-' || t.front() == '+')) {
    negative = t.front() == '-';
    t.remove_prefix(1);
  }
  // Clamping at 99990 keeps value * 10 within int32 for a digit run of any length. It still leaves
  // every oversized number above kMaxChannels: "123456" reads as 99990, which Read then rejects as
  // a count.
  int32_t value = 0;
  for (char c : t) {
    if (c < '0' || c > '9') break;
    // Stop growing once past anything a channel file can hold.
    value = std::min(value * 10 + (c - '0'), 10 * kMaxChannels);
  }
  return negative ? -value : value;
}

// Converts an 8-bit text of an old record into a text field of the new one; an empty text leaves
// the field empty.
template <class From, class To>
void ConvertText(const From& from, To& to) {
  std::string text = from.Get();
  if (!text.empty()) to.Set(platform::CodePageToUtf16(text));
}

template <std::size_t N>
void CopyBlock(const std::array<uint8_t, N>& from, PrintChannel& to, std::size_t offset) {
  // The assert keeps kSize - N from wrapping below zero. The check then skips any block that would
  // run past the record's end, so a wrong offset copies nothing instead of writing beyond the
  // record.
  static_assert(N <= PrintChannel::kSize);
  if (offset > PrintChannel::kSize - N) return;
  std::copy(from.begin(), from.end(), to.Bytes() + offset);
}

// These asserts tie the old record's block targets to the new layout. The 306-byte block must end
// 4 bytes past the start of ActiveToHour, and the 5 flag bytes must end with PdfNoFit, so moving a
// field breaks the build instead of converting into the wrong fields.
static_assert(LegacyPrintChannel::kSequencesToHoursTarget == offsetof(PrintChannel, StartSequence));
static_assert(LegacyPrintChannel::kSequencesToHoursTarget + 306 ==
              offsetof(PrintChannel, ActiveToHour) + 4);
static_assert(LegacyPrintChannel::kFlagsTarget == offsetof(PrintChannel, PdfViaBitmap));
static_assert(LegacyPrintChannel::kFlagsTarget + 5 == offsetof(PrintChannel, PdfNoFit) + 1);

void ReadCurrent(C_Kernel& k, platform::File& file, int32_t count) {
  // The count is reported before any record is read. Records the file lacks still count, as zeroed
  // ones.
  k.Report(platform::Utf8ToUtf16(std::to_string(count) + " Print channel settings imported"));
  StateOf(k).ChannelCount = count;
  StateOf(k).ChannelTable.Reset(count);
  for (int32_t i = 0; i < count; ++i)
    ReadRecord(file, StateOf(k).ChannelTable[static_cast<std::size_t>(i)]);
}

void ConvertLegacy(C_Kernel& k, platform::File& file, int32_t count) {
  k.Report(u"Start converting print channel settings format to current version 4.08+ ...");
  StateOf(k).ChannelCount = count;
  StateOf(k).ChannelTable.Reset(count);
  // The old records stay in OldChannelTable after the loop. ConvertLegacyDriverSettings is handed
  // only the index, and Read releases this table on its next call.
  StateOf(k).OldChannelTable.Reset(count);
  for (int32_t i = 0; i < count; ++i) {
    auto index = static_cast<std::size_t>(i);
    LegacyPrintChannel& old = StateOf(k).OldChannelTable[index];
    ReadRecord(file, old);
    PrintChannel& record = StateOf(k).ChannelTable[index];
    ConvertText(old.InputFolder, record.InputFolder);
    ConvertText(old.ArchiveFolder, record.ArchiveFolder);
    ConvertText(old.TextNote, record.TextNote);
    ConvertText(old.PrinterName, record.PrinterName);
    // The numeric block and the flags are copied as raw bytes at fixed offsets; only the four
    // texts need converting from the code page to UTF-16.
    CopyBlock(old.SequencesToHours, record, LegacyPrintChannel::kSequencesToHoursTarget);
    CopyBlock(old.Flags, record, LegacyPrintChannel::kFlagsTarget);
    // Driver settings are handled only when the old record has some. If the conversion gives
    // false, the new record's size is set to 0. In both cases one line is reported for the
    // channel.
    if (old.DriverSettingsSize.Get() > 0) {
      bool kept = k.ConvertLegacyDriverSettings(i);
      if (!kept) StateOf(k).ChannelTable[index].DriverSettingsSize.Set(0);
      k.Report(platform::Utf8ToUtf16("... special settings for print channel " + std::to_string(i) +
                                     (kept ? " updated" : " deleted")));
    }
  }
}

// Why the records of a file of this size are not the count the header promises; empty when
// they are.
std::string RecordsDamage(int64_t fileSize, int32_t count, std::size_t recordSize) {
  // Example: a 69-byte header and 3 records of 100 bytes expect 369 bytes. A file of 250 bytes
  // ends inside record (250 - 69) / 100 + 1 = 2 of 3, and one of 400 bytes has 31 bytes after its
  // last record.
  const auto size = static_cast<int64_t>(recordSize);
  const int64_t expected = static_cast<int64_t>(kHeaderSize) + count * size;
  // Read passes -1 when the size could not be had. This is checked before the comparisons, which
  // would otherwise report it as ending inside record 1.
  if (fileSize < 0) return "its size cannot be had";
  if (fileSize < expected) {
    return "it ends inside record " +
           std::to_string((fileSize - static_cast<int64_t>(kHeaderSize)) / size + 1) + " of " +
           std::to_string(count);
  }
  if (fileSize > expected)
    return std::to_string(fileSize - expected) + " bytes follow its last record";
  return {};
}

}  // namespace

// The buffer holds the 69 header bytes plus snprintf's terminating zero, which the returned string
// leaves out. %4.4d of the clamped count always gives four digits at the count offset: a count of
// 12 writes "Channels=0012".
std::string FormatHeader(int32_t count) {
  char header[kHeaderSize + 1];
  std::snprintf(header, sizeof header,
                "Spoolwatcher Print-Channel-Definitions Version=408 Channels=%4.4d DATA",
                std::clamp(count, 0, kMaxChannels));
  return std::string(header, kHeaderSize);
}

Header ParseHeader(std::string_view header) {
  // The header is cut to 69 bytes first, so neither number can run on into the record bytes behind
  // it.
  header = header.substr(0, std::min(header.size(), kHeaderSize));
  return Header{ParseNumber(header, kVersionOffset), ParseNumber(header, kCountOffset)};
}

bool Read(C_Kernel& k, bool onlyIfChanged) {
  const std::string systemPath = (StateOf(k).AppFolder() / kFileName).Native();
  int32_t age = platform::FileAge(systemPath);
  // With onlyIfChanged, an unchanged file age returns at once and leaves the table and every state
  // field untouched.
  if (onlyIfChanged && age == StateOf(k).ChannelFileAge) return false;
  // The notice is given only once an age was recorded, so a first read (age still 0) reports
  // nothing.
  if (StateOf(k).ChannelFileAge != 0) k.Report(u"Read updated apc-file data");
  StateOf(k).ChannelFileAge = age;
  StateOf(k).ChannelFileState = platform::FileStateText(systemPath);

  // The table is emptied before the file is opened. A file that cannot be opened therefore leaves
  // zero channels, and the old records of an earlier conversion are released.
  StateOf(k).ChannelCount = 0;
  StateOf(k).ChannelTable.Reset(0);
  StateOf(k).OldChannelTable.Release();
  bool converted = false;

  // Cleared on every read, so only damage in the file as it is now can block saves through
  // KeepDamagedChannelFile.
  StateOf(k).ChannelFileUnkept = false;
  platform::Result<platform::File> opened =
      platform::File::Open(systemPath, platform::File::Mode::Read);
  if (opened) {
    platform::File& file = *opened;
    const platform::Result<uint64_t> size = file.Size();
    const int64_t fileSize = size ? static_cast<int64_t>(*size) : -1;
    std::string header(kHeaderSize, '\0');
    // The string shrinks to the bytes actually read, so a short file shows as a header shorter
    // than 69 bytes.
    header.resize(file.Read(header.data(), header.size()).value_or(0));
    Header h = ParseHeader(header);
    // A negative count, or one above 9999 (which is what ParseNumber gives for oversized numbers),
    // makes the header unusable.
    bool countValid = h.count >= 0 && h.count <= kMaxChannels;
    std::u16string closing;
    // Why the file could not be read whole; empty when it was.
    std::string damage;
    if (header.size() < kHeaderSize) {
      // Count digits cut off inside the header would read as a smaller count of empty records.
      closing = u"No print channel settings imported";
      // An empty file gives no damage and is therefore not copied aside; it just yields no
      // channels.
      if (!header.empty())
        damage = "its header ends after " + std::to_string(header.size()) + " bytes";
    } else if (h.version == kCurrentVersion && countValid) {
      // Records are read even when the size check below then finds damage: missing records stay
      // zero and extra bytes are ignored.
      ReadCurrent(k, file, h.count);
      damage = RecordsDamage(fileSize, h.count, PrintChannel::kSize);
    } else if (h.version == kLegacyVersion && countValid) {
      ConvertLegacy(k, file, h.count);
      closing = platform::Utf8ToUtf16("... " + std::to_string(h.count) +
                                      " print channel setting(s) converted");
      converted = true;
      damage = RecordsDamage(fileSize, h.count, LegacyPrintChannel::kSize);
    } else {
      closing = u"No print channel settings imported";
      damage = "its header holds version " + std::to_string(h.version) + " and channel count " +
               std::to_string(h.count);
    }
    // The file is closed before it is copied aside or anything is reported.
    file.Close();
    if (!closing.empty()) k.Report(closing);
    if (!damage.empty()) KeepDamagedChannelFile(k, systemPath, age, damage);
  }
  // Leaves an empty table whenever no channel was set up, whichever branch ran.
  if (StateOf(k).ChannelCount < 1) StateOf(k).ChannelTable.Reset(0);
  // The flag stays set until a write stores the current format; SaveConvertedChannelFile relies on
  // it to tell whether a save is still owed.
  StateOf(k).ChannelFileConverted = converted;
  return converted;
}

}  // namespace channelfile

bool C_Kernel::WriteChannelFile(bool appendChannel) {
  const platform::Path path = state_->AppFolder() / channelfile::kFileName;
  // A damaged file that could not be copied aside is never written over. ChannelFileUnkept is
  // cleared only by the next Read.
  if (state_->ChannelFileUnkept) {
    Report(u"ERROR Channel file couldn't be saved: the damaged file " + path.Utf16() +
           u" could not be kept aside and stays as it is");
    return false;
  }
  // Example: 5 channels with appendChannel write 6 records. The sixth is the table's spare record,
  // which the capacity check requires to exist already.
  int32_t count = std::max(state_->ChannelCount, 0) + (appendChannel ? 1 : 0);
  // 9999 channels plus one appended give 10000, more than four header digits can hold, so the save
  // is refused with nothing written.
  if (count > channelfile::kMaxChannels ||
      state_->ChannelTable.Capacity() < static_cast<std::size_t>(count)) {
    Report(platform::Utf8ToUtf16("ERROR Channel file couldn't be saved: " + std::to_string(count) +
                                 " channels are more than it can hold"));
    return false;
  }
  // The whole file is built in memory and handed to WriteFileReplacing in one call.
  std::string bytes = channelfile::FormatHeader(count);
  bytes.reserve(bytes.size() + static_cast<std::size_t>(count) * PrintChannel::kSize);
  for (int32_t i = 0; i < count; ++i) {
    const uint8_t* record = state_->ChannelTable[static_cast<std::size_t>(i)].Bytes();
    bytes.append(reinterpret_cast<const char*>(record), PrintChannel::kSize);
  }
  if (const platform::Result<void> saved =
          platform::WriteFileReplacing(path.Native(), bytes.data(), bytes.size());
      !saved) {
    Report(u"ERROR Channel file couldn't be saved: " + platform::Utf8ToUtf16(saved.error().text));
    return false;
  }
  // The file holds the table now: this kernel's own write is no change made elsewhere.
  state_->ChannelFileState = platform::FileStateText(path.Native());
  // The file is now in the current format, so no converted table is left to save.
  state_->ChannelFileConverted = false;
  if (appendChannel) {
    // The count grows only after the write succeeded, so a failed save leaves it as it was.
    state_->ChannelCount = count;
    ReadSettings(true);
    // When the file's age has not moved (two-second steps) the read-back is skipped; the table
    // then still holds exactly what was written and only needs its spare record.
    state_->ChannelTable.EnsureRoomFor(state_->ChannelCount);
  }
  return true;
}
