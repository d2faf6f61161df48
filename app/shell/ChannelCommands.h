#pragma once
// `channel list|show|add|set|delete|test`: the channel file read and written through the kernel.
namespace CLI {
class App;
}
struct ShellCommand;

void AddChannelCommands(CLI::App& shell, ShellCommand& command);
