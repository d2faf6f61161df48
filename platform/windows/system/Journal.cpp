#include "platform/Journal.h"

#include "system/Win32.h"

// The service's lines go to the Application event log under the source "Spoolwatcher", where the
// administrators of a Windows machine look for a service's messages.
namespace platform {

bool SendToJournal(std::string_view message, JournalPriority priority) {
  const HANDLE source = RegisterEventSourceW(nullptr, L"Spoolwatcher");
  if (source == nullptr) return false;
  // The event log knows no notice: start-up lines are information as the later ones are.
  const WORD type =
      priority == JournalPriority::Error ? EVENTLOG_ERROR_TYPE : EVENTLOG_INFORMATION_TYPE;
  const std::wstring text = win32::Wide(message);
  const wchar_t* strings[] = {text.c_str()};
  const bool sent = ReportEventW(source, type, 0, 0, nullptr, 1, 0, strings, nullptr) != 0;
  DeregisterEventSource(source);
  return sent;
}

}  // namespace platform
