/*
 * Builds and wraps the objects a shell command works on: a service wrapper, a kernel on the
 * directory it or --app-dir picks, and the bridge between them. The kernel's log callback fills
 * messages_, which TakeMessages drains as UTF-8. Save and SaveSettings each drain stale messages
 * first, run one write, then let an "ERROR" message outrank the write's own success flag. Save
 * also checks the written channel file with a second, independent kernel.
 */
#include "shell/ShellSession.h"

#include "app/Entry.h"
#include "platform/Text.h"

// The service wrapper comes first because the default directory is asked of it; the kernel is
// built only after the directory is settled.
ShellSession::ShellSession(const std::string& appDirectory) {
  service_ = std::make_unique<C_KNTService>("Spoolwatcher", nullptr, nullptr, true);
  std::string directory = InstalledServiceDirectory(*service_);
  if (!appDirectory.empty()) {
    // The override is converted to the code page the kernel uses and gets a trailing '/', because
    // file names are appended straight to the directory, as in AppDirectory() +
    // "Spoolwatcher.log".
    directory = platform::Utf8ToCodePage(appDirectory);
    if (directory.back() != '/') directory += '/';
  }
  kernel_ = std::make_unique<C_Kernel>(directory);
  serviceForKernel_ = std::make_unique<ServiceForKernel>(*service_);
  kernel_->AttachService(serviceForKernel_.get());
  // The lambda captures this; empty texts are dropped so they never count as a message.
  kernel_->SetLogCallback([this](const std::u16string& text, int32_t) {
    if (!text.empty()) messages_.push_back(text);
  });
}

// messages_ is declared after kernel_ and is destroyed before it. Clearing the callback and
// detaching the bridge keeps the kernel's own teardown from writing into a destroyed vector or
// reaching a destroyed bridge.
ShellSession::~ShellSession() {
  kernel_->SetLogCallback(nullptr);
  kernel_->AttachService(nullptr);
}

void ShellSession::ReadFiles() {
  // A first read with onlyIfChanged reads whatever exists and skips the system check.
  kernel_->ReadSettings(true);
}

std::optional<std::string> ShellSession::Save(const std::function<bool()>& edit) {
  // Discards older messages so only those from this edit are judged.
  TakeMessages();
  if (kernel_->AppDirectory().empty()) return "Application directory is not yet defined";
  const bool done = edit();
  // An ERROR message wins over a true result from the edit; a false result with no error gets the
  // generic text.
  if (auto error = FirstError(TakeMessages())) return error;
  if (!done) return "The channel file was not saved";
  // Read back what a scanning kernel will read.
  C_Kernel reader(kernel_->AppDirectory());
  reader.ReadSettings(true);
  bool same = reader.ChannelCount() == kernel_->ChannelCount();
  // The loop stops at the first difference. Each channel is compared as its raw
  // PrintChannel::kSize bytes, so any field that differs counts.
  for (int32_t i = 0; same && i < reader.ChannelCount(); ++i) {
    same = std::equal(reader.Channel(i).Bytes(), reader.Channel(i).Bytes() + PrintChannel::kSize,
                      kernel_->Channel(i).Bytes());
  }
  if (!same) return "The channel file reads back differently from what was written";
  return std::nullopt;
}

std::optional<std::string> ShellSession::SaveSettings(const SettingsValues& base,
                                                      const SettingsValues& values) {
  // Same order as Save: drop stale messages, refuse without a directory, then report errors before
  // the empty result.
  TakeMessages();
  if (kernel_->AppDirectory().empty()) return "Application directory is not yet defined";
  const bool saved = kernel_->UpdateSettingsFile(base, values).has_value();
  if (auto error = FirstError(TakeMessages())) return error;
  if (!saved) return "The settings file was not saved";
  return std::nullopt;
}

// Empties messages_, so a second call right after returns an empty vector.
std::vector<std::string> ShellSession::TakeMessages() {
  std::vector<std::string> texts;
  for (const std::u16string& m : messages_) texts.push_back(platform::Utf16ToUtf8(m));
  messages_.clear();
  return texts;
}

std::optional<std::string> ShellSession::FirstError(const std::vector<std::string>& messages) {
  for (const std::string& m : messages) {
    // rfind at position 0 is a prefix test: "ERROR Ini-file..." matches, "Warning: ERROR" does
    // not.
    if (m.rfind("ERROR", 0) == 0) return m;
  }
  return std::nullopt;
}
