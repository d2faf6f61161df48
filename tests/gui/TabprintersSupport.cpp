#include "TabprintersSupport.h"

#include <cstdlib>
#include <filesystem>

#include "SettingsValues.h"

namespace {

// Remembers an environment variable and sets a new value.
std::string Swap(const char* name, const std::string& value) {
  const char* old = std::getenv(name);
  std::string previous = old ? old : "";
  setenv(name, value.c_str(), 1);
  return previous;
}

void Restore(const char* name, const std::string& value) {
  if (value.empty()) {
    unsetenv(name);
  } else {
    setenv(name, value.c_str(), 1);
  }
}

}  // namespace

void PrintTo(const QString& text, std::ostream* out) {
  *out << '"' << text.toStdString() << '"';
}

PrintChannel TestChannel(const std::string& folder, const std::string& printer, int32_t copies) {
  PrintChannel c = PrintChannel::Zero();
  c.InputFolder.Set(std::u16string(folder.begin(), folder.end()));
  c.PrinterName.Set(std::u16string(printer.begin(), printer.end()));
  c.ArchiveFolder.Set(u"/tmp");
  c.Copies.Set(copies);
  c.ScanInterval.Set(10);
  c.ActiveFromHour.Set("0");
  c.ActiveToHour.Set("0");
  c.DeleteAfterPrint = 1;
  c.Active = 1;
  return c;
}

ChannelTabFixture::ChannelTabFixture() : kernel(app.AppDirectory()) {
  oldHome_ = Swap("HOME", home.Path().string());
  // No printers: a spooler address where nothing listens.
  oldCupsServer_ = Swap("CUPS_SERVER", "127.0.0.1:9");
}

ChannelTabFixture::~ChannelTabFixture() {
  tab.reset();
  Restore("HOME", oldHome_);
  Restore("CUPS_SERVER", oldCupsServer_);
}

void ChannelTabFixture::Seed(const std::vector<PrintChannel>& channels) {
  kernel.ChannelCount = static_cast<int32_t>(channels.size());
  kernel.ChannelTable.Reset(kernel.ChannelCount);
  for (std::size_t i = 0; i < channels.size(); ++i) kernel.ChannelTable[i] = channels[i];
  kernel.SaveSettingsFiles(SettingsValues{}, false);
  MakeTab();
}

void ChannelTabFixture::MakeTab() {
  ChannelTabHooks hooks;
  hooks.SaveSettings = [this](bool appendChannel) {
    ++saves;
    return kernel.SaveSettingsFiles(SettingsValues{}, appendChannel);
  };
  hooks.ServiceRunning = [this] { return serviceRunning; };
  hooks.DefaultPrintFolder = [this] { return defaultPrintFolder; };
  tab = std::make_unique<Tabprinters>(kernel, std::move(hooks));
  tab->resize(970, 700);
}

int ChannelTabFixture::RowOf(int32_t channel) const {
  for (int row = 0; row < tab->PCMatrix2->rowCount(); ++row) {
    if (tab->PCMatrix2->item(row, Tabprinters::kId)->text() == QString::number(channel + 1))
      return row;
  }
  return -1;
}

void ChannelTabFixture::Click(int32_t channel, int column) {
  tab->PCMatrix2->setCurrentCell(RowOf(channel), column);
}

std::vector<PrintChannel> ChannelTabFixture::FileChannels() const {
  C_Kernel reader(app.AppDirectory());
  reader.ReadSettings(true);
  std::vector<PrintChannel> channels;
  for (int32_t i = 0; i < reader.ChannelCount; ++i)
    channels.push_back(reader.ChannelTable[static_cast<std::size_t>(i)]);
  return channels;
}

std::string ChannelTabFixture::Folder(const std::string& name) const {
  std::filesystem::create_directories(app / name);
  return (app / name).string();
}

std::vector<QString> ChannelTabFixture::GridColumn(int column) const {
  std::vector<QString> texts;
  for (int row = 0; row < tab->PCMatrix2->rowCount(); ++row)
    texts.push_back(tab->PCMatrix2->item(row, column)->text());
  return texts;
}
