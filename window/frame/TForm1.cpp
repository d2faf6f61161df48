// The window's frame, its link to the kernel and the events it watches application-wide.
#include "frame/TForm1.h"

#include <QApplication>
#include <QCloseEvent>
#include <QMenu>
#include <QScreen>
#include <QScrollArea>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QVBoxLayout>

#include <memory>
#include <utility>

#include "frame/ChildWidget.h"
#include "frame/WindowPictures.h"
#include "kernel/Kernel.h"
#include "kernel/Version.h"
#include "tabmain/ChannelStatePanel.h"

namespace {

constexpr int kClientWidth = 987;
constexpr int kClientHeight = 717;
// The smallest screen the window fits on whole; below the tabs' own minimum they scroll.
constexpr int kSmallestWidth = 800;
constexpr int kSmallestHeight = 600;

}  // namespace

TForm1::TForm1(C_Kernel& kernel, C_KNTService& service, QWidget* parent)
    : QWidget(parent), kernel_(kernel), service_(service) {
  setObjectName(QStringLiteral("Form1"));
  BuildFrame();
  BuildMainTab();
  BuildGeneralTab();
  ConnectGeneralTab();
  BuildChannelTab();

  // Found by their names; each member goes before its parent.
  for (auto [timer, name] :
       {std::pair{&TimerStart, "TimerStart"}, std::pair{&TimerLogCheck, "TimerLogCheck"},
        std::pair{&TimerCheckChanges, "TimerCheckChanges"}}) {
    timer->setParent(this);
    timer->setObjectName(QString::fromLatin1(name));
  }
  TimerStart.setInterval(1000);
  TimerLogCheck.setInterval(3000);
  TimerCheckChanges.setInterval(1000);
  connect(&TimerStart, &QTimer::timeout, this, &TForm1::TimerStartTimer);
  connect(&TimerLogCheck, &QTimer::timeout, this, &TForm1::TimerLogCheckTimer);
  connect(&TimerCheckChanges, &QTimer::timeout, this, &TForm1::TimerCheckChangesTimer);
  TimerStart.start();
  TimerCheckChanges.start();
  // systemctl, the shell or another window may start or stop the service at any time.
  serviceStateTimer_.setParent(this);  // found by its name; the member goes before its parent
  serviceStateTimer_.setObjectName(QStringLiteral("ServiceStateTimer"));
  serviceStateTimer_.setInterval(3000);
  connect(&serviceStateTimer_, &QTimer::timeout, this, &TForm1::FollowServiceState);
  // The channels' state follows at the same pace: what waits, what was printed, what failed.
  connect(&serviceStateTimer_, &QTimer::timeout, channelStates_, &ChannelStatePanel::Refresh);
  serviceStateTimer_.start();

  // Quit requests and the mouse's way across the controls are watched application-wide.
  qApp->installEventFilter(this);
  kernel_.AttachWindow(this);
}

TForm1::~TForm1() {
  if (kernel_.Window() == this) kernel_.AttachWindow(nullptr);
  qApp->removeEventFilter(this);
}

void TForm1::BuildFrame() {
  setWindowTitle(QStringLiteral("Spoolwatch ") + QString::fromLatin1(kProgramVersion));
  // A frame without a maximise box, resizable by its edges. The window manager's close and
  // minimise buttons minimize (closing goes to the tray, see closeEvent): the program ends through
  // "Quit application" only.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint);
  setMinimumSize(kSmallestWidth, kSmallestHeight);
  QSize size(kClientWidth, kClientHeight);
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->availableGeometry();
    size = size.boundedTo(area.size()).expandedTo(minimumSize());
    move(area.center() - QPoint(size.width() / 2, size.height() / 2));
  }
  resize(size);

  auto layout = std::make_unique<QVBoxLayout>();
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  PageControl1 = MakeChild<QTabWidget>(this, "PageControl1");
  TabSheet1 = MakeChild<QWidget>(nullptr, "TabSheet1");
  TabSheet2 = MakeChild<QWidget>(nullptr, "TabSheet2");
  TabSheet4 = MakeChild<QWidget>(nullptr, "TabSheet4");
  TabSheet3 = MakeChild<QWidget>(nullptr, "TabSheet3");
  // addTab hands each page to PageControl1.
  PageControl1->addTab(TabSheet1, QStringLiteral("General setup"));
  PageControl1->addTab(TabSheet2, QStringLiteral("Print channel settings"));
  PageControl1->addTab(TabSheet4,
                       QStringLiteral("Print channel bitmap page layout settings (optional)"));
  PageControl1->addTab(TabSheet3, QStringLiteral("Main window"));
  PageControl1->setCurrentWidget(TabSheet3);
  shownPage_ = TabSheet3;
  StatusBar1 = MakeChild<QStatusBar>(this, "StatusBar1");
  StatusBar1->setSizeGripEnabled(false);
  // A window smaller than the tabs need (a small screen, large text) scrolls them.
  auto* scroller = MakeChild<QScrollArea>(this, "PageScroller");
  scroller->setFrameShape(QFrame::NoFrame);
  scroller->setWidgetResizable(true);
  scroller->setWidget(PageControl1);
  layout->addWidget(scroller, 1);
  layout->addWidget(StatusBar1);
  setLayout(layout.release());  // the window owns its layout
  connect(PageControl1, &QTabWidget::currentChanged, this, &TForm1::PageControl1Change);

  TrayAvailable = [] { return QSystemTrayIcon::isSystemTrayAvailable(); };
  // Found by its name; the member goes before its parent.
  TBNArea = std::make_unique<QSystemTrayIcon>(TrayIconPicture(), this);
  TBNArea->setObjectName(QStringLiteral("TBNArea"));
  TBNArea->setToolTip(QStringLiteral("Spoolwatch Main Window"));
  BuildTrayMenu();
  connect(TBNArea.get(), &QSystemTrayIcon::activated, this,
          [this](QSystemTrayIcon::ActivationReason reason) {
            // Only the left click acts; other mouse actions on the icon do nothing.
            if (reason == QSystemTrayIcon::Trigger) TBNAreaLeftClick();
          });
}

void TForm1::PumpMessages() {
  // The kernel works inside a handler of this window: the program must not end under it.
  bool outer = kernelPumping_;
  kernelPumping_ = true;
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  kernelPumping_ = outer;
}

void TForm1::ShowStatus(const std::u16string& text) {
  StatusBar1->showMessage(QString::fromStdU16String(text));
  RefreshState();
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Quit && kernelPumping_) return true;
  if (MarksSettingsChanged(watched, event->type())) CBlogDateClick();
  if (event->type() == QEvent::Leave && hintRouting_ && watched->isWidgetType() &&
      static_cast<QWidget*>(watched)->window() == this) {
    // Back from an inner control into its group the group gets no enter event of its own: once
    // the pointer has settled, the control under it decides.
    QTimer::singleShot(0, this, [this] { RouteHintUnderMouse(); });
  }
  // The help follows the keyboard's focus as it follows the pointer.
  if ((event->type() == QEvent::Enter || event->type() == QEvent::FocusIn) && hintRouting_ &&
      watched->isWidgetType()) {
    auto* widget = static_cast<QWidget*>(watched);
    if (widget->window() == this) {
      QString hint = HintAt(widget);
      if (hint != currentHint_) {
        currentHint_ = hint;
        ShowHintHelp(hint);
      }
    }
  }
  return QWidget::eventFilter(watched, event);
}

void TForm1::closeEvent(QCloseEvent* event) {
  // A close request from the window manager does not end the program: the window goes to the
  // tray (or the task bar) as with "Minimize to tray".
  event->ignore();
  BNminimizeClick();
}
