/*
 * Helpers for the print channel tab tests. They set an environment variable for a scope, print a
 * QString readably in failures, build a channel record, and make a fixture that points HOME and
 * CUPS_SERVER at test values, builds a kernel on a temporary application directory and puts a live
 * tab on it. Seed writes the channels into the kernel and its file before it makes the tab, so the
 * tab sees them from its first entry. The tab's save requests are counted in saves and written
 * through the kernel, and FileChannels reads the file back through a second kernel.
 */
#include "TabprintersSupport.h"

#include <gtest/gtest.h>

#include <QTest>
#include <cstdlib>
#include <filesystem>

#include "kernel/SettingsValues.h"
#include "platform/Text.h"

ScopedEnvironment::ScopedEnvironment(const char* name, const std::string& value) : name_(name) {
  // The old value is kept only if the variable was set, so the destructor can tell whether to
  // restore it or remove it.
  if (const char* old = std::getenv(name)) previous_ = old;
  setenv(name, value.c_str(), 1);
}

ScopedEnvironment::~ScopedEnvironment() {
  if (previous_) {
    setenv(name_.c_str(), previous_->c_str(), 1);
  } else {
    unsetenv(name_.c_str());
  }
}

void PrintTo(const QString& text, std::ostream* out) {
  *out << '"' << text.toStdString() << '"';
}

// Starting from Zero leaves every field not set here at zero. Folder and printer names arrive in
// UTF-8 and are stored as UTF-16.
PrintChannel TestChannel(const std::string& folder, const std::string& printer, int32_t copies) {
  PrintChannel c = PrintChannel::Zero();
  c.InputFolder.Set(platform::Utf8ToUtf16(folder));
  c.PrinterName.Set(platform::Utf8ToUtf16(printer));
  c.ArchiveFolder.Set(u"/tmp");
  c.Copies.Set(copies);
  c.ScanInterval.Set(10);
  c.ActiveFromHour.Set("0");
  c.ActiveToHour.Set("0");
  c.DeleteAfterPrint = 1;
  c.Active = 1;
  return c;
}

// Members start in their declared order: app and home exist before HOME is set, and both variables
// are set before the kernel is built on the application directory.
ChannelTabFixture::ChannelTabFixture(const std::string& cupsServer)
    : homeVariable("HOME", home.Path().string()),
      cupsServerVariable("CUPS_SERVER", cupsServer),
      kernel(app.AppDirectory()) {}

ChannelTabFixture::~ChannelTabFixture() {
  tab.reset();
}

// Tests may call this again in a loop; the new tab replaces the old one while the kernel and its
// folders stay.
void ChannelTabFixture::Seed(const std::vector<PrintChannel>& channels) {
  kernel.ReplaceChannels(channels);
  kernel.SaveSettingsFiles(SettingsValues{}, false);
  MakeTab();
}

void ChannelTabFixture::MakeTab() {
  ChannelTabHooks hooks;
  // Both hooks read the fixture's fields on every call, so a test can change serviceRunning or
  // defaultPrintFolder after the tab exists.
  hooks.ServiceRunning = [this] { return serviceRunning; };
  hooks.DefaultPrintFolder = [this] { return defaultPrintFolder; };
  tab = std::make_unique<Tabprinters>(kernel, std::move(hooks));
  // The window writes the settings file when the tab asks; so does this stand-in for it.
  QObject::connect(tab.get(), &Tabprinters::SettingsSaveWanted, [this] {
    ++saves;
    EXPECT_TRUE(kernel.WriteSettingsFile(SettingsValues{}));
  });
  // The grid heights the tests expect follow from this fixed 700 height.
  tab->resize(970, 700);
  tab->show();
}

// Matches on the Id text, which is the channel index plus one, so the right row is found after any
// sort.
int ChannelTabFixture::RowOf(int32_t channel) const {
  for (int row = 0; row < tab->PCMatrix2->rowCount(); ++row) {
    if (tab->PCMatrix2->item(row, Tabprinters::kId)->text() == QString::number(channel + 1))
      return row;
  }
  return -1;
}

void ChannelTabFixture::Click(int32_t channel, int column) {
  QTableWidget* grid = tab->PCMatrix2;
  // The click lands on the cell's centre in the viewport, so it goes through the grid's own mouse
  // handling.
  const QRect cell = grid->visualRect(grid->model()->index(RowOf(channel), column));
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
}

std::vector<PrintChannel> ChannelTabFixture::FileChannels() const {
  // A second kernel on the same directory reads the file, not the fixture kernel's table in
  // memory.
  C_Kernel reader(app.AppDirectory());
  reader.ReadSettings(true);
  std::vector<PrintChannel> channels;
  for (int32_t i = 0; i < reader.ChannelCount(); ++i)
    channels.push_back(reader.ChannelTable()[static_cast<std::size_t>(i)]);
  return channels;
}

std::string ChannelTabFixture::Folder(const std::string& name) const {
  // create_directories does nothing for an existing folder, so asking twice for one name gives the
  // same path.
  std::filesystem::create_directories(app / name);
  return (app / name).string();
}

std::vector<QString> ChannelTabFixture::GridColumn(int column) const {
  std::vector<QString> texts;
  for (int row = 0; row < tab->PCMatrix2->rowCount(); ++row)
    texts.push_back(tab->PCMatrix2->item(row, column)->text());
  return texts;
}
