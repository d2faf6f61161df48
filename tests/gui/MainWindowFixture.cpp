/*
 * Builds the kernel, the service object and the log, joins them through two adapters, and unhooks
 * every link before the members are destroyed. A test writes settings and channels with
 * WriteFiles, builds the window with Open, then waits in WaitForStart until the window's start
 * timer stops. WaitFor polls a condition while Qt events run. WhileScanning clicks the start/stop
 * button once a scan is running and `ready` holds, or a minute has passed.
 */
#include "MainWindowFixture.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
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
  // The log path comes from the kernel's directory, so the kernel has to exist first.
  log_ = std::make_unique<C_KLog>(kernel_->AppDirectory() + "Spoolwatcher.log");
  kernel_->AttachLog(log_.get());
  logForService_ = std::make_unique<LogForService>(*log_);
  service_->Log = logForService_.get();
  serviceForKernel_ = std::make_unique<ServiceForKernel>(*service_);
  kernel_->AttachService(serviceForKernel_.get());
  service_->PumpMessages = [this] { kernel_->PumpMessages(); };
  kernel_->SetLogCallback(MakeLogCallback(*kernel_));
}

MainWindowFixture::~MainWindowFixture() {
  // The form goes first, while the kernel and service it refers to still exist; then each callback
  // and pointer set in the constructor is cleared.
  form_.reset();
  kernel_->SetLogCallback(nullptr);
  kernel_->AttachLog(nullptr);
  kernel_->AttachService(nullptr);
  service_->Log = nullptr;
  service_->PumpMessages = nullptr;
}

void MainWindowFixture::WriteFiles(const SettingsValues& values, int channels) {
  C_Kernel& k = *kernel_;
  std::vector<PrintChannel> table;
  for (int i = 0; i < channels; ++i) {
    // Each channel gets its own folder (in0, in1, …) under the application directory, created
    // before it is saved.
    std::filesystem::path folder = app_ / ("in" + std::to_string(i));
    std::filesystem::create_directories(folder);
    table.push_back(ScannedChannel(folder.string() + "/", "raw"));
  }
  k.ReplaceChannels(table);
  k.SaveSettingsFiles(values, false);
  // The window's start sequence reads them back.
  k.ReplaceChannels({});
}

TForm1& MainWindowFixture::Open() {
  form_ = std::make_unique<TForm1>(*kernel_, *service_);
  // The machine's own service manager never decides a test: the window's watch of it rests here
  // (the service tests run it against their private systemd).
  auto* watch = form_->findChild<QTimer*>(QStringLiteral("ServiceStateTimer"));
  if (watch) {
    watch->stop();
  } else {
    ADD_FAILURE() << "the window has no ServiceStateTimer to stop";
  }
  return *form_;
}

bool MainWindowFixture::WaitForStart() {
  // A start sequence that went on scanning would never return: stop it and fail.
  QTimer guard;
  guard.setSingleShot(true);
  QObject::connect(&guard, &QTimer::timeout, [this] {
    // Fires once, after 20 s, and does nothing unless a scan is running.
    if (!kernel_->ScanningActive()) return;
    ADD_FAILURE() << "the start sequence began scanning";
    kernel_->RequestStop();
  });
  guard.start(20000);
  return WaitFor([this] { return !::Find<QTimer>(form_.get(), "TimerStart")->isActive(); });
}

bool WaitFor(const std::function<bool()>& condition, int timeoutMs) {
  QDeadlineTimer deadline(timeoutMs);
  // The condition is checked before the deadline, so one that already holds returns true even with
  // a zero timeout.
  while (!condition()) {
    if (deadline.hasExpired()) return false;
    QTest::qWait(10);
  }
  return true;
}

bool WhileScanning(MainWindowFixture& f, const std::function<void()>& during,
                   const std::function<void()>& start, const std::function<bool()>& ready) {
  bool done = false;
  QTimer poll;
  poll.setInterval(20);
  // The loop runs inside the window's handler: only the poll can end a wait for `ready`.
  QDeadlineTimer readyDeadline(60000);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (done || !f.Kernel().ScanningActive()) return;
    if (ready && !ready() && !readyDeadline.hasExpired()) return;
    // Set before `during` runs, so later poll ticks, even ones delivered while `during` processes
    // events, do nothing more.
    done = true;
    during();
    f.Find<QPushButton>("BNstartStop")->click();
  });
  poll.start();
  if (start) start();
  // True only after the click was made and scanning has ended.
  return WaitFor([&] { return done && !f.Kernel().ScanningActive(); });
}
