#pragma once
// `check`, `status` and `service install|remove|start|stop|status`.
namespace CLI {
class App;
}
struct ShellCommand;

void AddSystemCommands(CLI::App& shell, ShellCommand& command);
