#pragma once
// The setup window of the desktop role: four tabs (general settings, print channels, a channel's
// page layout, and the main tab with the log view, start/stop and the tray function), the status
// line and the window's three timers. It is the kernel's window: while it exists it is installed
// as kernel.Window(), so the scanning loop pumps its events and kernel messages reach its log view.
//
// The scanning loop runs on the window's thread inside the handler that started it; every
// handler can therefore run nested inside the loop. While scanning, the tab change snaps back to
// the main tab, the channel tab is disabled, "Quit" is disabled and start/stop only requests the
// stop, so the loop is never entered twice; quit requests are dropped while the kernel pumps.
//
// Controls are members named as the window's controls are named, and each widget's objectName is
// that name too. The widgets are owned by their parent widgets.
//
// Hints: a control's help hint ("#5", or "short|long") is the dynamic property "hint" (see
// WindowHints.h). The window routes the hint of the control under the mouse pointer, or of its
// nearest enclosing control that has one, to the help panel of the active tab (ShowHintHelp).
#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "kernel/SettingsValues.h"
#include "kernel/WindowLink.h"

class C_Kernel;
class C_KNTService;
class QAction;
class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QStatusBar;
class QSystemTrayIcon;
class QTabWidget;
class TKHelp;
class Tabprinters;
class Tabpagelayout;
class ChannelSetupChecks;
class ChannelStatePanel;

class TForm1 : public QWidget, public WindowLink {
  Q_OBJECT

 public:
  // The window works on the program-wide kernel and service wrapper, which outlive it.
  TForm1(C_Kernel& kernel, C_KNTService& service, QWidget* parent = nullptr);
  ~TForm1() override;
  TForm1(const TForm1&) = delete;
  TForm1& operator=(const TForm1&) = delete;

  // --- What the kernel needs of the window ---
  void PumpMessages() override;
  void AppendLogView(const std::u16string& displayLine, bool replaceLast) override;
  void ShowStatus(const std::u16string& text) override;
  void SetCpuGaugeGrey() override;

  // --- Operations ---
  // Captions, colours and enabled states from the scanning and service state.
  void RefreshState();
  // Shows the long part of a hint (after the first "|") in the active tab's help panel.
  void ShowHintHelp(const QString& hint);
  // Kernel-wide settings into the General setup controls.
  void SettingsToControls();
  // The settings file from the General setup controls: the settings changed here since they were
  // last shown or saved go into the file as it is now (the channel file is written by the channel
  // operations themselves). 0 when nothing could be written, else 1.
  int32_t SaveSettings();
  // Shows the settings file again when another program changed it and no change is pending here.
  void FollowSettingsFile();
  // Shows the service's state again when another program (systemctl, the shell) installed,
  // started, stopped or removed it; a failed query shows its reason once in the status line.
  void FollowServiceState();
  // The number of lines in the log view.
  int LogViewLineCount() const;

  // --- Event handlers ---
  void TimerStartTimer();
  void PageControl1Change(int index);
  void BNstartStopClick();
  // Runs the scanning loop; an exception that escapes it is shown (message box and an "ERROR"
  // line) and the window stays, as a stop would leave it.
  void RunScanningLoop();
  void BNminimizeClick();
  void TBNAreaLeftClick();
  void TimerLogCheckTimer();
  void BNquitClick();
  void TimerCheckChangesTimer();
  void CBlogDateClick();
  void RBpdf1Click();
  void RBpdf2Click();
  void BNinstallServiceClick();
  void BNrestartServiceClick();
  void BNremoveServiceClick();

  // Whether the desktop offers a system tray; where it does not, "Minimize to tray" minimizes
  // to the task bar. Asked at every minimize (the tray may come and go with the desktop).
  std::function<bool()> TrayAvailable;

  // --- Window state ---
  // A General setup control was changed since the last SaveSettings.
  bool SettingsChanged = false;
  // The log file's state text (size, times in nanoseconds, inode) at the last reload: a line
  // written within the same two seconds as the last reload still changes it. Empty before the
  // first reload.
  std::string LogFileAge;

 signals:
  // What the tab change and the change watch tell the print channel tab (TabSheet2), which
  // BuildChannelTab connects to them.
  // TabSheet2 became active: refillGrid after a save of the settings and the first time.
  void ChannelPageEntered(bool refillGrid);
  // A tab change, before pending settings are saved: the channel grid is sorted by Id again.
  void ChannelSortReset();
  // The tab change settled on a page other than TabSheet2: no channel area is open there.
  void ChannelPageLeft();
  // A tick of TimerCheckChanges while the channel or the page layout tab is shown.
  void ChannelWatchTick();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  // The controls, laid out by this class alone: others reach them by their object names.
  // --- Frame ---
  QTabWidget* PageControl1 = nullptr;
  QWidget* TabSheet1 = nullptr;  // "General setup"
  QWidget* TabSheet2 = nullptr;  // "Print channel settings"
  QWidget* TabSheet4 = nullptr;  // "Print channel bitmap page layout settings (optional)"
  QWidget* TabSheet3 = nullptr;  // "Main window"
  QStatusBar* StatusBar1 = nullptr;

  // --- Main window tab ---
  QLabel* Image1 = nullptr;
  QLabel* Panel = nullptr;
  QPushButton* BNstartStop = nullptr;
  QPushButton* BNrestartService2 = nullptr;
  QLabel* Label66 = nullptr;
  QProgressBar* CPUbar1 = nullptr;
  QPlainTextEdit* Quittungen = nullptr;
  QPushButton* BNminimize = nullptr;
  QCheckBox* CBminimize = nullptr;
  QLabel* LBquit = nullptr;
  QPushButton* BNquit = nullptr;
  QLabel* OEMlogo = nullptr;
  std::unique_ptr<QSystemTrayIcon> TBNArea;
  QTimer TimerStart;
  QTimer TimerLogCheck;
  QTimer TimerCheckChanges;

  // --- General setup tab ---
  QCheckBox* CBlogDate = nullptr;
  QCheckBox* CBlogTime = nullptr;
  QCheckBox* CBlogFilename = nullptr;
  QCheckBox* CBlogPrinteraddress = nullptr;
  QSpinBox* SElogMaxSize = nullptr;
  QFrame* Panel3 = nullptr;
  QLineEdit* EDservicePath = nullptr;
  QLineEdit* EDaccountName = nullptr;
  QLineEdit* EDaccountPassword = nullptr;
  QPushButton* BNinstallService = nullptr;
  QPushButton* BNrestartService = nullptr;
  QPushButton* BNremoveService = nullptr;
  QLabel* Panel5 = nullptr;
  QCheckBox* CBdebug = nullptr;
  QCheckBox* CBnoStopOnError = nullptr;
  QCheckBox* CBaccessCheckAtStart = nullptr;
  QRadioButton* RBpdf1 = nullptr;
  QRadioButton* RBpdf2 = nullptr;
  QLineEdit* EDdefaultPrintFolder = nullptr;
  QSpinBox* SEmaxCPUload = nullptr;
  TKHelp* HelpBasicSetup = nullptr;

  // --- Print channel tab (TabSheet2), its checks, and the page layout tab (TabSheet4) ---
  Tabprinters* ChannelTab = nullptr;
  ChannelSetupChecks* ChannelChecks = nullptr;  // owned by ChannelTab
  Tabpagelayout* PageLayoutTab = nullptr;

  void BuildFrame();
  // The tray icon's menu and tooltip (Tray.cpp); RefreshState keeps them in step.
  void BuildTrayMenu();
  void RefreshTray();
  void BuildMainTab();
  void BuildGeneralTab();
  void ConnectGeneralTab();
  // The print channel tab on TabSheet2 with its checks and the page layout tab on TabSheet4,
  // connected to each other and to the frame's hooks (TForm1Channels.cpp).
  void BuildChannelTab();
  // Replaces the log view by the log file's text; false when it could not be read.
  bool LoadLogView();
  void ScrollLogViewToEnd();
  // The hint of a widget or of its nearest enclosing widget that has one.
  QString HintAt(QWidget* widget) const;
  // Routes the hint of the control now under the mouse pointer.
  void RouteHintUnderMouse();
  void SetCpuBarColour(const QColor& colour);
  // A click into a spin box or text field of the General setup tab, or the focus entering the
  // default folder field: the settings count as changed.
  bool MarksSettingsChanged(QObject* watched, QEvent::Type type) const;
  // Tabbasicsetup.cpp: settings into and out of the General setup controls.
  void ShowSettings(const SettingsValues& values);
  SettingsValues ControlSettings() const;

  C_Kernel& kernel_;
  C_KNTService& service_;
  // True while the kernel pumps the window's events: quit requests are dropped then.
  bool kernelPumping_ = false;
  // Set by the start sequence: hints are routed from then on.
  bool hintRouting_ = false;
  QString currentHint_;
  // The channel tab has been shown once, so its grid is filled.
  bool channelTabShown_ = false;
  // The page the tab change last settled on.
  QWidget* shownPage_ = nullptr;
  // Each channel's state at a glance, on the main tab.
  ChannelStatePanel* channelStates_ = nullptr;
  std::unique_ptr<QMenu> trayMenu_;
  QAction* trayStartStop_ = nullptr;  // owned by trayMenu_
  QAction* trayQuit_ = nullptr;       // owned by trayMenu_
  // Asks for the service's state every few seconds (FollowServiceState).
  QTimer serviceStateTimer_;
  // True while a service button waits for the service manager: the state is its to tell then.
  bool serviceBusy_ = false;
  // The reason the last query of the service's state failed; empty after a good one.
  std::string serviceStateFailure_;
  // The settings as last shown or saved: a save writes only those the user changed since.
  SettingsValues settingsBase_;
};
