/*
 * Registers the "channel" subcommand family on the CLI11 shell and carries out the chosen one.
 * Each subcommand's parse callback only stores a closure in command.action; that closure later
 * opens a ShellSession on the application directory, reads the files, finds the channel by its
 * 1-based list number and writes any change through session.Save with a lambda that edits the file
 * via the kernel. Edits pass EditChannel's range, path, archive, printer and folder checks before
 * anything is saved. Refusals go through command.Refuse, and notes and warnings go to command.err.
 */
#include "shell/ChannelCommands.h"

#include <CLI/CLI.hpp>
#include <memory>

#include "kernel/ChannelPrinterCheck.h"
#include "kernel/SetupErrors.h"
#include "platform/Text.h"
#include "shell/ChannelEdits.h"
#include "shell/ChannelView.h"
#include "shell/InputFolderCheck.h"
#include "shell/ShellCommand.h"
#include "shell/ShellSession.h"
#include "shell/ShownText.h"

namespace {

using Verdict = ChannelPrinterCheck::Verdict;

// The options of the channel subcommands, alive until the chosen action has run.
struct ChannelOptions {
  // Stays 0 for list and add, which take no number; show, set, delete and test require it as a
  // positional argument.
  int number = 0;
  bool json = false;
  // Add and set each bind their options to a record of their own, because AddChannelEditOptions is
  // called once for each of them.
  ChannelEdits edits;
  ChannelEdits setEdits;
};

// The channel's index for a number as the list shows it (1 …), or nothing.
std::optional<std::size_t> IndexOf(const C_Kernel& kernel, int number) {
  // Maps the list number to an index: with 3 channels, number 3 gives index 2, while 0 or 4 gives
  // nothing.
  if (number < 1 || number > kernel.ChannelCount()) return std::nullopt;
  return static_cast<std::size_t>(number - 1);
}

int NoSuchChannel(const ShellCommand& command, const C_Kernel& kernel, int number) {
  // With 3 channels and number 5 the refusal reads "There is no print channel 5 (channels are
  // numbered 1 to 3)".
  const std::string known = kernel.ChannelCount() > 0 ? "channels are numbered 1 to " +
                                                            std::to_string(kernel.ChannelCount())
                                                      : "there are no channels";
  return command.Refuse("There is no print channel " + std::to_string(number) + " (" + known + ")");
}

// Reads the files and runs work(session, kernel, index) on the numbered channel; an unknown
// number is refused.
template <class Work>
int OnChannel(const ShellCommand& command, int number, Work work) {
  // Every command reads the files afresh, so it acts on what is on disk at that moment.
  ShellSession session(command.appDirectory);
  session.ReadFiles();
  C_Kernel& kernel = session.Kernel();
  const auto index = IndexOf(kernel, number);
  if (!index) return NoSuchChannel(command, kernel, number);
  return work(session, kernel, *index);
}

const char* VerdictText(Verdict verdict) {
  switch (verdict) {
    case Verdict::Passed:
      return "passed";
    case Verdict::Failed:
      return "failed";
    // Untested falls through to the return after the switch, which also covers any value outside
    // the enum.
    case Verdict::Untested:
      break;
  }
  return "not tested";
}

std::string SetupErrors(const ChannelPrinterCheck& check) {
  std::string lines;
  for (SetupError code : check.setupErrors)
    lines += platform::Utf16ToUtf8(SetupErrorLine(code)) + "\n";
  return lines;
}

// The window's printer check on the channel's printer: refused when the spooler cannot open it at
// all; otherwise its setup errors are shown, and the printer's page size fills the sizes that hold
// none and its resolution becomes the channel's, as the window takes them.
std::optional<std::string> CheckPrinter(const ShellCommand& command, C_Kernel& kernel,
                                        PrintChannel& channel) {
  // An empty printer name is refused before the spooler is asked at all.
  const std::u16string name = channel.PrinterName.Get();
  if (name.empty()) return "A channel needs a printer (--printer)";
  const ChannelPrinterCheck check = kernel.TestChannelPrinter(name);
  // The refusal text quotes the first setup error as the reason.
  if (check.normalAccess == Verdict::Failed) {
    return "Printer " + Shown(name) +
           " is not accessible or can't be found (lpstat -p lists the printers): " +
           platform::Utf16ToUtf8(SetupErrorLine(check.setupErrors.front()));
  }
  // Setup errors are only a note here: the command goes on and the channel can still be saved.
  if (!check.setupErrors.empty()) command.err << "Note: " << SetupErrors(check);
  if (check.applicationAccess == Verdict::Passed) {
    // The page size is taken only where it is unset (below 1 mm); the resolution is always
    // replaced, but only when application access passed.
    if (channel.PageWidthMm.Get() < 1) channel.PageWidthMm.Set(check.widthMm);
    if (channel.PageHeightMm.Get() < 1) channel.PageHeightMm.Set(check.heightMm);
    channel.PrinterDpiX.Set(check.dpiX);
    channel.PrinterDpiY.Set(check.dpiY);
  }
  return std::nullopt;
}

// Checks and applies the edits to the record; a refusal text when they cannot be taken.
std::optional<std::string> EditChannel(const ShellCommand& command, C_Kernel& kernel,
                                       ChannelEdits edits, PrintChannel& channel) {
  // The edits arrive by value, so making their paths absolute leaves the caller's parsed options
  // unchanged.
  if (auto problem = OutOfRange(edits)) return problem;
  // Paths are stored as they will be read, whatever the current directory then is.
  if (edits.folder) edits.folder = AbsoluteFolder(*edits.folder);
  if (edits.archiveFolder && !edits.archiveFolder->empty())
    edits.archiveFolder = AbsoluteFolder(*edits.archiveFolder);
  // The archive rule runs after ApplyEdits so it sees the merged record: `set N --after-print
  // move` on a channel without an archive folder is refused even though this edit names no folder.
  ApplyEdits(edits, channel);
  // Moved with nowhere to go, printed files would land in a place others may read.
  if (channel.MoveAfterPrint && channel.ArchiveFolder.Get().empty())
    return std::string(
        "Printed files can only be moved into an archive folder: give one with "
        "--archive, or --after-print delete");
  // The printer is checked only when --printer is given; add requires that option, so every new
  // channel is checked.
  if (edits.printer) {
    if (auto problem = CheckPrinter(command, kernel, channel)) return problem;
  }
  // The folder is made last: a refused command leaves nothing behind.
  if (edits.folder) {
    const InputFolderVerdict verdict = CheckInputFolder(kernel, *edits.folder);
    if (verdict.refusal) return verdict.refusal;
    // An explicit --active choice wins over the automatic deactivation.
    if (verdict.holdsFiles && !edits.active) {
      // As in the window: the files already lying there would be printed and deleted at once.
      channel.Active = 0;
      command.err << "Note: " << kFolderNotEmpty
                  << " The channel is saved inactive; --active yes makes it active.\n";
    }
  }
  return std::nullopt;
}

// Saved all the same, as in the window: the folder may be made ready after the channel, and a
// channel sharing its input folder may be meant.
void WarnAboutArchiveFolder(const ShellCommand& command, const C_Kernel& kernel,
                            std::size_t index) {
  const PrintChannel& channel = kernel.Channel(static_cast<int32_t>(index));
  // Both warnings are printed in this order, and an empty one is skipped.
  for (const std::u16string& warning :
       {kernel.ArchiveWarning(channel), kernel.SharedInputWarning(static_cast<int32_t>(index))}) {
    if (!warning.empty()) command.err << "Warning: " << Shown(warning) << "\n";
  }
}

int List(const ShellCommand& command, bool json) {
  ShellSession session(command.appDirectory);
  session.ReadFiles();
  const C_Kernel& kernel = session.Kernel();
  if (json) command.out << "[";
  // The kernel's indices start at 0 while the numbers shown start at 1, so index i is printed as i
  // + 1.
  for (int32_t i = 0; i < kernel.ChannelCount(); ++i) {
    const PrintChannel& channel = kernel.Channel(i);
    if (json) {
      // A comma goes before every element but the first, giving "[a,b]" or "[]" when there are no
      // channels.
      command.out << (i > 0 ? "," : "") << ChannelJson(ChannelFields(channel, i + 1));
    } else {
      command.out << ChannelRow(channel, i + 1) << "\n";
    }
  }
  if (json) command.out << "]\n";
  return kShellDone;
}

int Show(const ShellCommand& command, int number, bool json) {
  return OnChannel(command, number, [&](ShellSession&, C_Kernel& kernel, std::size_t index) {
    const auto fields = ChannelFields(kernel.Channel(static_cast<int32_t>(index)), number);
    command.out << (json ? ChannelJson(fields) + "\n" : ChannelText(fields));
    return kShellDone;
  });
}

int Add(const ShellCommand& command, const ChannelEdits& edits) {
  ShellSession session(command.appDirectory);
  session.ReadFiles();
  C_Kernel& kernel = session.Kernel();
  PrintChannel channel = NewChannelRecord();
  if (auto refusal = EditChannel(command, kernel, edits, channel)) return command.Refuse(*refusal);
  // Stays -1 unless the save lambda ran; the save counts as failed when the kernel returns a
  // negative index.
  int32_t index = -1;
  if (auto problem = session.Save([&] {
        index = kernel.AddChannelToFile(channel);
        return index >= 0;
      }))
    return command.Refuse(*problem);
  // Runs after the save so the warnings concern the channel as the kernel now holds it.
  WarnAboutArchiveFolder(command, kernel, static_cast<std::size_t>(index));
  // The new channel is reported under the channel count, that is, as the last number.
  command.out << "Print channel " << kernel.ChannelCount()
              << " added: " << ChannelRow(channel, kernel.ChannelCount()) << "\n";
  return kShellDone;
}

int Set(const ShellCommand& command, int number, const ChannelEdits& edits) {
  return OnChannel(
      command, number, [&](ShellSession& session, C_Kernel& kernel, std::size_t index) {
        // Both the record as read and the edited copy go to OverwriteChannelInFile.
        const PrintChannel was = kernel.Channel(static_cast<int32_t>(index));
        PrintChannel channel = was;
        if (auto refusal = EditChannel(command, kernel, edits, channel))
          return command.Refuse(*refusal);
        if (auto problem = session.Save([&] {
              return kernel.OverwriteChannelInFile(static_cast<int32_t>(index), was, channel) >= 0;
            }))
          return command.Refuse(*problem);
        WarnAboutArchiveFolder(command, kernel, index);
        command.out << "Print channel " << number << " saved: " << ChannelRow(channel, number)
                    << "\n";
        return kShellDone;
      });
}

int Delete(const ShellCommand& command, int number) {
  return OnChannel(
      command, number, [&](ShellSession& session, C_Kernel& kernel, std::size_t index) {
        const PrintChannel was = kernel.Channel(static_cast<int32_t>(index));
        // The row is built before deleting, because the channels after this one move up and its
        // number no longer identifies it.
        const std::string row = ChannelRow(was, number);
        // A declined confirmation ends with a refusal, and the file is left untouched.
        if (!command.Confirm("Delete print channel " + row + "?"))
          return command.Refuse("Nothing deleted");
        if (auto problem = session.Save([&] {
              return kernel.DeleteChannelFromFile(static_cast<int32_t>(index), was) >= 0;
            }))
          return command.Refuse(*problem);
        command.out << "Print channel deleted: " << row << "\n";
        return kShellDone;
      });
}

// The channel tab's checks on a saved channel: its folder as the system check tests it, then the
// three printer tests with their setup errors and the tab's verdict line.
int Test(const ShellCommand& command, int number) {
  return OnChannel(
      command, number, [&](ShellSession& session, C_Kernel& kernel, std::size_t index) {
        const PrintChannel channel = kernel.Channel(static_cast<int32_t>(index));
        // Discards the messages the session has gathered so far, so the next TakeMessages yields
        // only those from the folder check.
        session.TakeMessages();

        const std::u16string folder = channel.InputFolder.Get();
        const int32_t access = kernel.CheckFolderAccess(folder);
        for (const std::string& line : session.TakeMessages()) command.out << Shown(line) << "\n";
        // Access 0 prints the missing-folder setup line, and only access 2 leads on to the
        // non-empty check.
        if (access == 0)
          command.out << platform::Utf16ToUtf8(SetupErrorLine(SetupError::InputFolderMissing))
                      << "\n";
        if (access == 2 && !kernel.IsFolderEmpty(folder)) command.out << kFolderNotEmpty << "\n";

        const ChannelPrinterCheck check = kernel.TestChannelPrinter(channel.PrinterName.Get());
        command.out << SetupErrors(check);
        command.out << "Win API normal access: " << VerdictText(check.normalAccess) << "\n"
                    << "Win API special access: " << VerdictText(check.specialAccess) << "\n"
                    << "Application VCL access: " << VerdictText(check.applicationAccess) << "\n"
                    << (check.Good() ? "Printer driver access established!"
                                     : "Printer driver access not sufficient !")
                    << "\n";
        // Exit code 0 only when the folder check gave 2, the check is Good and normal access
        // passed; anything else exits with kShellRefused.
        return access == 2 && check.Good() && check.normalAccess == Verdict::Passed ? kShellDone
                                                                                    : kShellRefused;
      });
}

}  // namespace

void AddChannelCommands(CLI::App& shell, ShellCommand& command) {
  // The options live in a shared_ptr captured by every callback and action, so they outlive this
  // function; command is captured by reference and must outlive both the parse and the action.
  auto options = std::make_shared<ChannelOptions>();
  CLI::App* channel =
      shell.add_subcommand("channel", "list, show, add, change, delete and test print channels");
  // A bare `channel` with no subcommand is a command-line error.
  channel->require_subcommand(1);

  CLI::App* list = channel->add_subcommand("list", "one line per channel");
  list->add_flag("--json", options->json, "a JSON array of the channels' fields");
  // Only stores the work during parsing; no file is read or written until command.action is
  // called.
  list->callback([&command, options] {
    command.action = [&command, options] { return List(command, options->json); };
  });

  CLI::App* show = channel->add_subcommand("show", "every field of one channel");
  show->add_option("N", options->number, "channel number as the list shows it")->required();
  show->add_flag("--json", options->json, "a JSON object");
  show->callback([&command, options] {
    command.action = [&command, options] { return Show(command, options->number, options->json); };
  });

  CLI::App* add = channel->add_subcommand("add", "append a new channel");
  AddChannelEditOptions(*add, options->edits, true);
  // Only add makes --folder and --printer mandatory; for set every edit option stays optional.
  add->get_option("--folder")->required();
  add->get_option("--printer")->required();
  add->callback([&command, options] {
    command.action = [&command, options] { return Add(command, options->edits); };
  });

  CLI::App* set = channel->add_subcommand("set", "change fields of a channel");
  set->add_option("N", options->number, "channel number as the list shows it")->required();
  AddChannelEditOptions(*set, options->setEdits, true);
  set->callback([&command, options] {
    command.action = [&command, options] {
      return Set(command, options->number, options->setEdits);
    };
  });

  CLI::App* remove = channel->add_subcommand("delete", "delete a channel; those after it move up");
  remove->add_option("N", options->number, "channel number as the list shows it")->required();
  // The flag only sets command.yes, which the shared command holds for Confirm.
  remove->add_flag("-y,--yes", command.yes, "delete without asking on a terminal");
  remove->callback([&command, options] {
    command.action = [&command, options] { return Delete(command, options->number); };
  });

  CLI::App* test = channel->add_subcommand(
      "test", "check a channel's folder and printer as the setup window does");
  test->add_option("N", options->number, "channel number as the list shows it")->required();
  test->callback([&command, options] {
    command.action = [&command, options] { return Test(command, options->number); };
  });
}
