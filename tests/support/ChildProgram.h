#pragma once
// A program run as a child process of the test, with its own working folder and environment
// changes; its standard output and error go to files that the test reads while it runs. The
// child is killed when the object goes, should the test end early.
#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

class ChildProgram {
 public:
  struct Setup {
    std::vector<std::string> arguments;  // the program first
    std::filesystem::path folder;        // working folder; empty: the test's own
    // Variables set (value) or removed (nothing) in the child's environment.
    std::map<std::string, std::optional<std::string>> environment;
  };
  // Output files are written into outputFolder as <tag>.out and <tag>.err.
  ChildProgram(const Setup& setup, const std::filesystem::path& outputFolder,
               const std::string& tag);
  ~ChildProgram();
  ChildProgram(const ChildProgram&) = delete;
  ChildProgram& operator=(const ChildProgram&) = delete;

  std::string Out() const;
  std::string Err() const;
  void Signal(int signal) const;
  // The exit code, or -1 when it did not exit (a signal, or the time ran out).
  int Wait(std::chrono::milliseconds limit = std::chrono::seconds(60));
  bool Running();

 private:
  int pid_ = -1;
  int exitCode_ = -1;
  std::filesystem::path out_;
  std::filesystem::path err_;
};

// The environment changes that keep a program off any display.
std::map<std::string, std::optional<std::string>> WithoutDisplay();
