#pragma once
// A print channel tab on a real kernel with its application directory and home folder in
// temporary folders; saves go through the kernel's own writer, as the window's do.
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "TempDir.h"
#include "kernel/Kernel.h"
#include "tabprinters/Tabprinters.h"

// Readable texts in test failures.
void PrintTo(const QString& text, std::ostream* out);

// A channel record as the tests need them (names in UTF-8); every other field zero.
PrintChannel TestChannel(const std::string& folder, const std::string& printer = "Office",
                         int32_t copies = 1);

// Sets an environment variable for its lifetime.
class ScopedEnvironment {
 public:
  ScopedEnvironment(const char* name, const std::string& value);
  ~ScopedEnvironment();
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

 private:
  std::string name_;
  std::optional<std::string> previous_;
};

class ChannelTabFixture {
 public:
  // The spooler at cupsServer; by default one where nothing listens, so no printers are listed.
  explicit ChannelTabFixture(const std::string& cupsServer = "127.0.0.1:9");
  ~ChannelTabFixture();

  // Puts the channels into the kernel's table and the channel file, then makes the tab.
  void Seed(const std::vector<PrintChannel>& channels);
  // Enters the tab as the window does the first time.
  void Enter() { tab->ShowSelectedChannel(true); }
  // The grid row that shows a channel; -1 when none does.
  int RowOf(int32_t channel) const;
  // A mouse click on a cell of a channel's row.
  void Click(int32_t channel, int column);
  void Tick() { tab->TimerCheckChangesTimer(); }
  // The channels of the channel file, as a fresh kernel reads them.
  std::vector<PrintChannel> FileChannels() const;
  // The channel's folder as a real folder below the application directory.
  std::string Folder(const std::string& name) const;
  std::vector<QString> GridColumn(int column) const;

  TempDir app;
  TempDir home;
  ScopedEnvironment homeVariable;
  ScopedEnvironment cupsServerVariable;
  C_Kernel kernel;
  bool serviceRunning = false;
  QString defaultPrintFolder;
  int saves = 0;
  std::unique_ptr<Tabprinters> tab;

 private:
  void MakeTab();
};
