#pragma once
// The state of each print channel at a glance, on the main tab (the channel tab is closed while
// scanning runs): per channel the files waiting in its folder, the last file printed, the last
// error, and the copies held until the spooler completes their jobs; below, the files kept in
// "Failed" with a button that opens that folder.
//
// What is read from the folders is always shown; what only the scanner knows (last printed, last
// error) shows as unknown while another process scans. The window refreshes it every few seconds.
#include <QWidget>
#include <string>

class C_Kernel;
class QLabel;
class QPushButton;
class QTableWidget;

class ChannelStatePanel : public QWidget {
  Q_OBJECT

 public:
  // The grid's columns.
  enum Column : int { kId = 0, kWaiting, kLastPrinted, kLastError, kHeld, kColumnCount };

  explicit ChannelStatePanel(C_Kernel& kernel, QWidget* parent = nullptr);

 public slots:
  // Reads every channel's state from the kernel and shows it.
  void Refresh();

 private:
  // Opens "Failed" with the desktop's file manager; says so when it cannot.
  void OpenFailedFolder();

  C_Kernel& kernel_;
  QTableWidget* states_ = nullptr;
  QLabel* failed_ = nullptr;
  QPushButton* openFailed_ = nullptr;
  std::string failedFolder_;
};
