/*
 * Creates a unique folder under the system temp directory with mkdtemp, throwing when that fails,
 * and removes it recursively on destruction, ignoring errors.
 */
#include "TempDir.h"

#include <cstdlib>
#include <stdexcept>
#include <vector>

TempDir::TempDir() {
  std::string pattern =
      (std::filesystem::temp_directory_path() / "spoolwatch-test-XXXXXX").string();
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  if (!mkdtemp(buf.data())) throw std::runtime_error("mkdtemp failed");
  path_ = buf.data();
}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}
