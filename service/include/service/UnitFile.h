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

// The text of the unit file that runs `executable` (UTF-8, an absolute path) in its own folder
// under `user` (empty: root). Nothing, with the reason in *why, when the path or the user name
// cannot be written into a unit file faithfully.
std::optional<std::string> ComposeUnitFile(const std::string& description,
                                           const std::string& executable, const std::string& user,
                                           std::string* why);
