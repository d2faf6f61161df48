#pragma once
// The printer spooler: printers by name, their default settings as a DEVMODE-shaped block, their
// printable area, and documents sent to them. Printer names are UTF-8.
//
// Every object here owns what it holds: a Printer is closed and a Document ends (aborted) when it
// goes out of scope. Nothing throws; a failure comes back as an Error with a text a user can act on
// (one line, without "ERROR", e.g. "printer \"x\" not found") and one of the spooler's codes:
// PrinterNotFound (the spooler runs but knows no printer of that name), SpoolerUnreachable (the
// spooler cannot be reached at all), AccessDenied (the spooler refused the caller the right to do
// this), Refused (the printer or spooler refused the request, e.g. not accepting jobs), TooLarge (a
// settings block would exceed the largest size a channel can hold) or Other.
//
// The Linux implementation talks to CUPS (the server libcups is pointed at, or the one given to
// MakeSystemSpooler).
// The Windows implementation talks to winspool: it takes raw documents only (PDF documents print
// through the PDF engines there) and the machine's one spooler.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/DevMode.h"
#include "platform/Result.h"

namespace platform {

// How a printer is opened. Full access is asked for when the printer's default settings are to
// be written; with CUPS the right to administer the queue shows when the settings are written.
enum class PrinterAccess { Normal, Full };

// The form of a settings block (DevMode.h): DEVMODEW or its 8-bit twin DEVMODEA, with the same
// values and the same private part.

// The largest settings block a channel can hold (and the spooler ever hands out).
inline constexpr std::size_t kMaxSettingsBlock = 16384;

// The printable area and resolution of a printer with its default settings, portrait.
struct DeviceMetrics {
  double printableWidthMm = 0;   // page width less the left and right margins
  double printableHeightMm = 0;  // page height less the top and bottom margins
  int dpiX = 0;
  int dpiY = 0;
  // True when the printer reports no page size or resolution (CUPS raw queues): then the values
  // are those of an A4 page without margins at 300 dpi (kFallback*).
  bool fallback = false;
};
inline constexpr double kFallbackWidthMm = 210.0;
inline constexpr double kFallbackHeightMm = 297.0;
inline constexpr int kFallbackDpi = 300;

// The data type of a document.
enum class DocumentFormat {
  Raw,  // bytes for the device, passed through unchanged (application/vnd.cups-raw)
  Pdf   // a PDF document, converted for the device by the spooler (application/pdf)
};

// What tells a job apart from a later one that got the same number (the spooler numbers its jobs
// from 1 again when its history was wiped): the spooler's UUID of the job and its creation time.
// Empty and 0 where the spooler did not tell them.
struct JobIdentity {
  std::string uuid;       // e.g. "urn:uuid:…"
  int64_t createdAt = 0;  // seconds since 1970 by the spooler's clock
  bool Known() const { return !uuid.empty() || createdAt != 0; }
  bool operator==(const JobIdentity&) const = default;
};

// One document being sent to a printer: one spooler job. Write the data in pieces, then End.
// Destroying a document that was not ended aborts it.
class Document {
 public:
  virtual ~Document() = default;
  // Sends the next piece; the error when the spooler did not take it (the document is then
  // aborted, and every later call fails with the first error).
  virtual Result<void> Write(const void* data, std::size_t size) = 0;
  // Completes the document and checks that the spooler accepted it for printing. Fails when the
  // spooler refused it or cancelled it: the job is then cancelled, never left held.
  virtual Result<void> End() = 0;
  // Cancels the document: nothing of it is printed and no job stays behind. Idempotent.
  virtual void Abort() = 0;
  // The spooler's job number (0 before the job exists).
  virtual int JobId() const = 0;
  // What tells the job apart from a later one of the same number; known once End succeeded.
  virtual JobIdentity Identity() const = 0;
};

// An open printer.
class Printer {
 public:
  virtual ~Printer() = default;
  // The printer's name as the spooler spells it (the lookup ignores letter case).
  virtual const std::string& Name() const = 0;

  // The printer's default settings as one block ("level-2 information with its DEVMODE"): at
  // most kMaxSettingsBlock bytes, its size is dmSize + dmDriverExtra (TooLarge when the block
  // would exceed kMaxSettingsBlock).
  virtual Result<std::vector<uint8_t>> ReadSettings(SettingsForm form) = 0;
  // Makes a block (as ReadSettings returns it, possibly changed) the printer's default settings
  // ("level-2 write, command 0"). Writing back an unchanged block changes nothing. Fails when the
  // block does not belong to this printer's driver or the spooler refused the change.
  virtual Result<void> WriteSettings(const std::vector<uint8_t>& block, SettingsForm form) = 0;

  // Printable area and resolution with the printer's default settings.
  virtual Result<DeviceMetrics> Metrics() = 0;

  // Starts a document titled `title`; on failure no job is left behind.
  virtual Result<std::unique_ptr<Document>> StartDocument(const std::string& title,
                                                          DocumentFormat format) = 0;
};

// Held while one short task (a print job: its printer check and its documents) looks printers up;
// see Spooler::ShareLookups.
class LookupSharing {
 public:
  virtual ~LookupSharing() = default;
};

// The longest a printer list may serve lookups while they are shared.
inline constexpr int kSharedLookupMaxAgeMs = 1000;

// How a submitted job stands on the spooler.
enum class JobProgress {
  Waiting,    // waiting, held or printing: not ended yet
  Completed,  // printed
  Stopped,    // stopped by the spooler (a filter or the printer failed); it goes no further alone
  Aborted,    // ended by the spooler without printing
  Cancelled,  // cancelled by a user or an administrator
  Unknown     // the spooler knows no such job on that printer (any longer)
};

struct JobStatus {
  int id = 0;
  JobProgress progress = JobProgress::Unknown;
  // For a job that did not complete: the spooler's reason, one line (the printer's or filter's
  // last message, else the job's state and its reasons).
  std::string reason;
  // The identity of the job the spooler knows under that number (empty when Unknown).
  JobIdentity identity;
};

// One submitted job to look up: its number, the printer it went to and, when known, its identity.
struct SubmittedJob {
  int id = 0;
  std::string printer;
  JobIdentity identity;
};

// The spooler.
class Spooler {
 public:
  virtual ~Spooler() = default;
  // Opens a printer by name, ignoring letter case as the spooler does; PrinterNotFound is told
  // apart from SpoolerUnreachable.
  virtual Result<std::unique_ptr<Printer>> OpenPrinter(const std::string& name,
                                                       PrinterAccess access) = 0;
  // The names of all printers exactly as the spooler reports them, sorted.
  virtual Result<std::vector<std::string>> PrinterNames() = 0;
  // The system's default printer; an empty name when there is none.
  virtual Result<std::string> DefaultPrinter() = 0;
  // Makes a printer the system's default printer.
  virtual Result<void> SetDefaultPrinter(const std::string& name) = 0;

  // While the returned object lives, OpenPrinter and PrinterNames may be answered from one
  // printer list the spooler gave during that time and at most kSharedLookupMaxAgeMs ago, so that
  // a job's printer check and its opens per copy cost the spooler one question. A name that list
  // does not hold is always looked up afresh, and a printer that turns out missing when a document
  // is started ends the sharing of that list. Null when the spooler has nothing to share.
  virtual std::unique_ptr<LookupSharing> ShareLookups() { return nullptr; }

  // How the jobs stand, asked in one request for all of them; one status per job, in the order
  // given. A job the spooler does not know, or knows on another printer or with another identity
  // (a job number used again after the spooler's history was wiped), is Unknown. A job given
  // without identity is matched by number and printer alone.
  virtual Result<std::vector<JobStatus>> JobStates(const std::vector<SubmittedJob>& jobs) = 0;
};

// The system's spooler. `server` ("host:port" or a socket path) chooses a spooler other than the
// one the system's configuration names (CUPS_SERVER, client.conf); empty takes that one.
// Windows has no other: there a named server gives null.
std::unique_ptr<Spooler> MakeSystemSpooler(const std::string& server = "");

}  // namespace platform
