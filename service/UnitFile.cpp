#include "service/UnitFile.h"

#include <algorithm>
#include <cctype>

namespace {

constexpr char kLocalAccountPrefix[] = ".\\";

bool HasControlCharacter(const std::string& text) {
  return std::any_of(text.begin(), text.end(), [](char c) {
    auto u = static_cast<unsigned char>(c);
    return u < 0x20 || u == 0x7f;
  });
}

// systemd expands "%" specifiers in every setting.
std::string EscapeSpecifiers(const std::string& text) {
  std::string out;
  for (char c : text) {
    out += c;
    if (c == '%') out += '%';
  }
  return out;
}

// The program of ExecStart=, quoted so that blanks stay inside it; "%" doubled so that no
// specifier is expanded. systemd takes the program's path literally otherwise (no variables) and
// refuses quotes and backslashes in it, which ComposeUnitFile therefore refuses first.
std::string QuotedProgram(const std::string& path) {
  return "\"" + EscapeSpecifiers(path) + "\"";
}

// A name that systemd takes as a user name and that cannot change the meaning of the unit file.
bool IsPlainUserName(const std::string& user) {
  if (user.empty() || user.size() > 32 || user[0] == '-' || user[0] == '.') return false;
  return std::all_of(user.begin(), user.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.';
  });
}

}  // namespace

std::string UnitNameOf(const std::string& serviceName) {
  std::string name = serviceName;
  std::transform(name.begin(), name.end(), name.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return name + ".service";
}

std::string AccountFromSetupField(const std::string& field) {
  if (field.size() <= 2) return {};
  if (field.rfind(kLocalAccountPrefix, 0) == 0) return field;
  return kLocalAccountPrefix + field;
}

std::string UnitUserOf(const std::string& account) {
  if (account.rfind(kLocalAccountPrefix, 0) == 0) return account.substr(2);
  return account;
}

std::optional<std::string> ComposeUnitFile(const std::string& description,
                                           const std::string& executable, const std::string& user,
                                           std::string* why) {
  auto refuse = [why](const char* reason) -> std::optional<std::string> {
    if (why) *why = reason;
    return std::nullopt;
  };
  if (executable.empty() || executable[0] != '/') {
    return refuse("the executable path is not absolute");
  }
  if (HasControlCharacter(executable) || HasControlCharacter(description)) {
    return refuse("the executable path holds a control character");
  }
  if (executable.find_first_of("\"'\\") != std::string::npos) {
    return refuse("the executable path holds a quote or a backslash, which systemd refuses");
  }
  std::string folder = executable.substr(0, executable.rfind('/'));
  if (folder.empty()) folder = "/";
  // systemd trims a setting's trailing blanks.
  if (folder.back() == ' ') return refuse("the executable's folder ends with a blank");
  if (!user.empty() && !IsPlainUserName(user)) return refuse("the account is no plain user name");

  std::string text;
  text += "[Unit]\n";
  text += "Description=" + EscapeSpecifiers(description) + "\n";
  text += "After=cups.service\n";
  text += "\n[Service]\n";
  // The program tells systemd when it is up (READY=1) and when it stops (STOPPING=1).
  text += "Type=notify\n";
  // The copies it makes of other people's documents are its own to read.
  text += "UMask=0077\n";
  text += "ExecStart=" + QuotedProgram(executable) + "\n";
  text += "WorkingDirectory=" + EscapeSpecifiers(folder) + "\n";
  // A stop is taken between files and between after-print attempts; what cannot be interrupted
  // is one job: its copy, its print and its first move or deletion. This covers a long one (a
  // 100-page PDF rendered on the HQ engine takes well under a minute here); systemd's default of
  // 90 s would kill such a job half-done.
  text += "TimeoutStopSec=" + std::to_string(kStopTimeoutSeconds) + "\n";
  if (!user.empty()) text += "User=" + user + "\n";
  text += "\n[Install]\n";
  text += "WantedBy=multi-user.target\n";
  return text;
}
