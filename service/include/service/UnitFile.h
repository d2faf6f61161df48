#pragma once
// The systemd unit file that installs the program as a service, and the account rule of the
// setup window.
#include <optional>
#include <string>

// The unit's name for a service name: "Spoolwatcher" → "spoolwatcher.service".
std::string UnitNameOf(const std::string& serviceName);

// The account the setup window installs under: a field of more than two characters names a local
// account, written ".\name" (a name already beginning with ".\" stays as it is); a shorter field
// names none (empty: the system account).
std::string AccountFromSetupField(const std::string& field);

// The User= value of an account: the local account marker ".\" dropped.
std::string UnitUserOf(const std::string& account);

// How long systemd waits for the program to end after a stop (TimeoutStopSec=): long enough for
// the longest step the program does not interrupt, one whole job.
inline constexpr int kStopTimeoutSeconds = 600;

// What a unit runs and where (UTF-8 texts).
struct UnitPlan {
  std::string description;
  std::string executable;  // an absolute path
  std::string user;        // empty: root
  // A folder name below /var/lib that systemd creates for the user and that becomes the working
  // directory; empty: the executable's own folder is the working directory.
  std::string stateDirectory;
};

// The folder an installed package's unit works in: StateDirectory= "spoolwatch".
inline constexpr char kPackageStateDirectory[] = "spoolwatch";

// The text of the unit file that runs the plan's executable in its working directory, hardened as
// far as the job allows: it reads and deletes files in folders anywhere outside /usr, /boot and
// /etc, and reaches CUPS over its socket and IPP. Nothing, with the reason in *why, when a path
// or the user name cannot be written into a unit file faithfully.
std::optional<std::string> ComposeUnitFile(const UnitPlan& plan, std::string* why);
