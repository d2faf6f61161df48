#include "MainWindowFixture.h"

#include <gtest/gtest.h>

#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "Fixtures.h"
#include "kernel/LogSink.h"

MainWindowFixture::MainWindowFixture() {
  service_ = std::make_unique<C_KNTService>("Spoolwatcher", nullptr, nullptr, true);
  service_->ServiceInstalled = false;
  service_->ServiceRunning = false;
  kernel_ = std::make_unique<C_Kernel>(app_.AppDirectory());
  log_ = std::make_unique<C_KLog>(kernel_->AppDirectory + "Spoolwatcher.log");
  kernel_->Log = log_.get();
  service_->Log = log_.get();
  kernel_->Service = service_.get();
  service_->PumpMessages = [this] { kernel_->PumpMessages(); };
  kernel_->LogCallback = MakeLogCallback(*kernel_);
}

MainWindowFixture::~MainWindowFixture() {
  form_.reset();
  kernel_->LogCallback = nullptr;
  kernel_->Log = nullptr;
  service_->Log = nullptr;
  service_->PumpMessages = nullptr;
}

void MainWindowFixture::WriteFiles(const SettingsValues& values, int channels) {
  C_Kernel& k = *kernel_;
  k.ChannelTable.Reset(channels);
  for (int i = 0; i < channels; ++i) {
    std::filesystem::path folder = app_ / ("in" + std::to_string(i));
    std::filesystem::create_directories(folder);
    k.ChannelTable[static_cast<std::size_t>(i)] = ScannedChannel(folder.string() + "/", "raw");
  }
  k.ChannelCount = channels;
  k.SaveSettingsFiles(values, false);
  // The window's start sequence reads them back.
  k.ChannelTable.Reset(0);
  k.ChannelCount = 0;
}

TForm1& MainWindowFixture::Open() {
  form_ = std::make_unique<TForm1>(*kernel_, *service_);
  return *form_;
}

bool MainWindowFixture::WaitForStart() {
  // A start sequence that went on scanning would never return: stop it and fail.
  QTimer guard;
  guard.setSingleShot(true);
  QObject::connect(&guard, &QTimer::timeout, [this] {
    if (!kernel_->ScanningActive()) return;
    ADD_FAILURE() << "the start sequence began scanning";
    kernel_->RequestStop();
  });
  guard.start(20000);
  return WaitFor([this] { return !form_->TimerStart.isActive(); });
}

bool WaitFor(const std::function<bool()>& condition, int timeoutMs) {
  QDeadlineTimer deadline(timeoutMs);
  while (!condition()) {
    if (deadline.hasExpired()) return false;
    QTest::qWait(10);
  }
  return true;
}

bool WhileScanning(MainWindowFixture& f, const std::function<void()>& during,
                   const std::function<void()>& start) {
  bool done = false;
  QTimer poll;
  poll.setInterval(20);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (done || !f.Kernel().ScanningActive()) return;
    done = true;
    during();
    f.Find<QPushButton>("BNstartStop")->click();
  });
  poll.start();
  if (start) start();
  return WaitFor([&] { return done && !f.Kernel().ScanningActive(); });
}
