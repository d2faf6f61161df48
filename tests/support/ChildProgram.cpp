/*
 * Runs a program in a forked child whose standard output and error are redirected into two files,
 * and lets the parent poll, signal, wait for and read them. The constructor forks, and only the
 * child goes on to open the files, change folder, edit its environment and exec, exiting with 125,
 * 126 or 127 when one of those steps fails. Running reaps the child without blocking and keeps its
 * exit code, then sets pid_ to -1 so later calls do nothing. Wait polls Running every 20 ms, and
 * the destructor kills and reaps a child still running.
 */
#include "ChildProgram.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <thread>

namespace {

std::string ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

ChildProgram::ChildProgram(const Setup& setup, const std::filesystem::path& outputFolder,
                           const std::string& tag)
    : out_(outputFolder / (tag + ".out")), err_(outputFolder / (tag + ".err")) {
  pid_ = fork();
  // The parent returns here, and so does a failed fork, which leaves pid_ at -1; everything below
  // runs in the child alone.
  if (pid_ != 0) return;
  int out = open(out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  int err = open(err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // dup2 onto descriptors 1 and 2 sends the child's output and errors into the files. The distinct
  // exit codes tell through Wait which step failed.
  if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) _exit(125);
  if (!setup.folder.empty() && chdir(setup.folder.c_str()) != 0) _exit(126);
  for (const auto& [name, value] : setup.environment) {
    if (value) {
      setenv(name.c_str(), value->c_str(), 1);
    } else {
      unsetenv(name.c_str());
    }
  }
  std::vector<char*> argv;
  // execv does not search PATH, so the first argument must be a path to the program.
  for (const std::string& a : setup.arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  execv(argv[0], argv.data());
  // Reached only when execv failed, for example when the program does not exist.
  _exit(127);
}

ChildProgram::~ChildProgram() {
  if (pid_ > 0 && Running()) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
}

std::string ChildProgram::Out() const {
  return ReadAll(out_);
}

std::string ChildProgram::Err() const {
  return ReadAll(err_);
}

void ChildProgram::Signal(int signal) const {
  if (pid_ > 0) kill(pid_, signal);
}

bool ChildProgram::Running() {
  if (pid_ <= 0) return false;
  int status = 0;
  pid_t done = waitpid(pid_, &status, WNOHANG);
  if (done == 0) return true;
  // A child ended by a signal, or a waitpid error (done == -1), gives -1. Clearing pid_ keeps the
  // child from being waited for twice.
  exitCode_ = done == pid_ && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  pid_ = -1;
  return false;
}

int ChildProgram::Wait(std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (Running()) {
    // On timeout this returns -1 while the child still runs; the destructor then kills it.
    if (std::chrono::steady_clock::now() > end) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return exitCode_;
}

std::map<std::string, std::optional<std::string>> WithoutDisplay() {
  return {{"DISPLAY", std::nullopt},
          {"WAYLAND_DISPLAY", std::nullopt},
          {"QT_QPA_PLATFORM", std::nullopt}};
}
