#pragma once
// `log [-n N] [-f]`: the last lines of the log as UTF-8 text, then, with -f, every new line as it
// is written until the command is interrupted.
namespace CLI {
class App;
}
struct ShellCommand;

void AddLogCommand(CLI::App& shell, ShellCommand& command);
