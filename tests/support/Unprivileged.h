#pragma once
// Running checks without root's rights: the suite runs as root, who may write anywhere.
#include <functional>
#include <string>
#include <vector>

// Runs checks in a child process that has dropped to the unprivileged user "nobody"; returns the
// texts the child gave, one per line ("cannot become nobody" when the drop failed).
std::vector<std::string> AsNobody(const std::function<std::vector<std::string>()>& checks);
