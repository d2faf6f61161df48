#include "service/UnitFile.h"

#include "platform/ServiceManager.h"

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

// A path (the program of ExecStart=, a folder of ReadWritePaths=), quoted so that blanks stay
// inside it; "%" doubled so that no specifier is expanded. systemd takes the program's path
// literally otherwise (no variables) and refuses quotes and backslashes in it, which
// ComposeUnitFile therefore refuses first.
std::string QuotedPath(const std::string& path) {
  return "\"" + EscapeSpecifiers(path) + "\"";
}

// A name that systemd takes as a user name and that cannot change the meaning of the unit file.
bool IsPlainUserName(const std::string& user) {
  if (user.empty() || user.size() > 32 || user[0] == '-' || user[0] == '.') return false;
  return std::all_of(user.begin(), user.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.';
  });
}

// Everything the job does not need, taken away. Hot folders may lie anywhere (home folders, /tmp,
// /srv, mounts), so home, /tmp and the mount table stay as they are; /usr, /boot and /etc become
// read-only. CUPS is reached over its socket or IPP, possibly on another host. setpriority() (the
// scanning runs at nice 10) belongs to @resources, which therefore stays allowed. ProtectProc=
// would hide /proc/1, by which libsystemd finds the unit a process runs as: the program would no
// longer know itself as the service.
constexpr char kHardening[] =
    "NoNewPrivileges=yes\n"
    "CapabilityBoundingSet=\n"
    "AmbientCapabilities=\n"
    "ProtectSystem=full\n"
    "PrivateDevices=yes\n"
    "DevicePolicy=closed\n"
    "ProtectKernelTunables=yes\n"
    "ProtectKernelModules=yes\n"
    "ProtectKernelLogs=yes\n"
    "ProtectControlGroups=yes\n"
    "ProtectClock=yes\n"
    "ProtectHostname=yes\n"
    "RestrictNamespaces=yes\n"
    "RestrictRealtime=yes\n"
    "RestrictSUIDSGID=yes\n"
    "LockPersonality=yes\n"
    "MemoryDenyWriteExecute=yes\n"
    "KeyringMode=private\n"
    "RemoveIPC=yes\n"
    "RestrictAddressFamilies=AF_UNIX AF_INET AF_INET6 AF_NETLINK\n"
    "SystemCallArchitectures=native\n"
    "SystemCallFilter=@system-service\n"
    "SystemCallFilter=~@privileged\n"
#ifdef SPOOLWATCH_SANITIZED_BUILD
    // The leak check of a sanitizer build stops the process's threads with ptrace at its end.
    "SystemCallFilter=ptrace\n"
#endif
    "SystemCallErrorNumber=EPERM\n";

}  // namespace

std::string UnitNameOf(const std::string& serviceName) {
  return platform::UnitNameOfService(serviceName);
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

std::optional<std::string> ComposeUnitFile(const UnitPlan& plan, std::string* why) {
  auto refuse = [why](const char* reason) -> std::optional<std::string> {
    if (why) *why = reason;
    return std::nullopt;
  };
  const std::string& executable = plan.executable;
  if (executable.empty() || executable[0] != '/') {
    return refuse("the executable path is not absolute");
  }
  if (HasControlCharacter(executable) || HasControlCharacter(plan.description)) {
    return refuse("the executable path holds a control character");
  }
  if (executable.find_first_of("\"'\\") != std::string::npos) {
    return refuse("the executable path holds a quote or a backslash, which systemd refuses");
  }
  std::string folder = executable.substr(0, executable.rfind('/'));
  if (folder.empty()) folder = "/";
  // systemd trims a setting's trailing blanks.
  if (folder.back() == ' ') return refuse("the executable's folder ends with a blank");
  if (!plan.user.empty() && !IsPlainUserName(plan.user)) {
    return refuse("the account is no plain user name");
  }
  if (!plan.stateDirectory.empty() && !IsPlainUserName(plan.stateDirectory)) {
    return refuse("the state directory is no plain folder name");
  }

  std::string text;
  text += "[Unit]\n";
  text += "Description=" + EscapeSpecifiers(plan.description) + "\n";
  text += "Documentation=man:spoolwatcher(1)\n";
  text += "Wants=cups.service\n";
  text += "After=cups.service\n";
  text += "\n[Service]\n";
  // The program tells systemd when it is up (READY=1) and when it stops (STOPPING=1).
  text += "Type=notify\n";
  // The copies it makes of other people's documents are its own to read.
  text += "UMask=0077\n";
  text += "ExecStart=" + QuotedPath(executable) + "\n";
  // SIGHUP makes the program re-read its settings and channels at once.
  text += "ExecReload=/bin/kill -HUP $MAINPID\n";
  if (plan.stateDirectory.empty()) {
    text += "WorkingDirectory=" + EscapeSpecifiers(folder) + "\n";
    // The program writes its log, settings and copies there; the file system around it is
    // read-only below.
    text += "ReadWritePaths=" + QuotedPath(folder) + "\n";
  } else {
    text += "StateDirectory=" + plan.stateDirectory + "\n";
    text += "StateDirectoryMode=0700\n";
    text += "WorkingDirectory=/var/lib/" + plan.stateDirectory + "\n";
  }
  // A stop is taken between files and between after-print attempts; what cannot be interrupted
  // is one job: its copy, its print and its first move or deletion. This covers a long one (a
  // 100-page PDF rendered on the HQ engine takes well under a minute here); systemd's default of
  // 90 s would kill such a job half-done.
  text += "TimeoutStopSec=" + std::to_string(kStopTimeoutSeconds) + "\n";
  // A crash or a kill must not end printing for good; a clean stop stays stopped.
  text += "Restart=on-failure\n";
  text += "RestartSec=2\n";
  if (!plan.user.empty()) text += "User=" + plan.user + "\n";
  text += kHardening;
  text += "\n[Install]\n";
  text += "WantedBy=multi-user.target\n";
  return text;
}
