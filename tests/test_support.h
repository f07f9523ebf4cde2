// Small helpers shared by the test binaries.
#pragma once

#include <gtest/gtest.h>
#include <linux/capability.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/settings_store.h"

namespace brivna::test {

// A fresh directory, removed with everything in it afterwards.
class TempDir {
 public:
  TempDir() {
    std::string pattern = std::filesystem::temp_directory_path().string() + "/brivna-test-XXXXXX";
    if (::mkdtemp(pattern.data())) path_ = pattern;
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// A test with a fresh directory of its own, dir_, removed with everything in
// it afterwards.
class ScratchDirTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(dir_.empty()) << "no scratch directory"; }

  TempDir scratch_;
  const std::string dir_ = scratch_.path();
};

inline void write_file(const std::string& path, const std::string& content) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
}

inline std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Sets an environment variable for the life of the object.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = ::getenv(name)) old_ = old, had_ = true;
    if (value)
      ::setenv(name, value, 1);
    else
      ::unsetenv(name);
  }
  ~ScopedEnv() {
    if (had_)
      ::setenv(name_.c_str(), old_.c_str(), 1);
    else
      ::unsetenv(name_.c_str());
  }

 private:
  std::string name_, old_;
  bool had_ = false;
};

// Points the settings file (settings_store.h) at path for the life of the
// object, and back at the one in use before; without a path it only puts
// the old one back (for code under test that chooses its own).
class ScopedSettingsPath {
 public:
  ScopedSettingsPath() : saved_(platform::settings_path()) {}
  explicit ScopedSettingsPath(const std::string& path) : ScopedSettingsPath() {
    platform::set_settings_path(path);
  }
  ~ScopedSettingsPath() { platform::set_settings_path(saved_); }
  ScopedSettingsPath(const ScopedSettingsPath&) = delete;
  ScopedSettingsPath& operator=(const ScopedSettingsPath&) = delete;

 private:
  std::string saved_;
};

// The stat of path itself (a link is not followed); a failed expectation
// when nothing is there.
inline struct stat lstat_of(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st;
}

// The permission bits of the file at path, through any links.
inline mode_t mode_of(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

// The permission bits of path itself: a link there shows as a link's bits.
inline mode_t lstat_mode_of(const std::string& path) { return lstat_of(path).st_mode & 07777; }

// The inode of the file at path: a file replaced by rename gets a new one.
inline ino_t inode_of(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_ino;
}

// Every name in a directory, sorted (to see that no stray file was left).
inline std::vector<std::string> names_in(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// Polls condition until it holds or 5 s have passed (for what another
// process does); returns whether it held.
inline bool wait_for(const std::function<bool()>& condition) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// Runs fn in a child process that has lost the rights to bypass file modes
// (root keeps them otherwise, so a "permission denied" could never be seen in
// a test run as root). Returns what fn returned, or nothing when the child
// could not be run.
inline std::optional<int> run_without_file_rights(const std::function<int()>& fn) {
  int channel[2];
  if (::pipe(channel) != 0) return std::nullopt;
  pid_t child = ::fork();
  if (child == 0) {
    ::close(channel[0]);
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2] = {};
    if (::syscall(SYS_capget, &header, data) != 0) ::_exit(2);
    for (int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH}) data[0].effective &= ~(1u << cap);
    if (::syscall(SYS_capset, &header, data) != 0) ::_exit(2);
    int result = fn();
    bool sent = ::write(channel[1], &result, sizeof result) == sizeof result;
    ::_exit(sent ? 0 : 3);
  }
  ::close(channel[1]);
  int result = 0;
  bool got = child > 0 && ::read(channel[0], &result, sizeof result) == sizeof result;
  ::close(channel[0]);
  int status = 0;
  if (child > 0) ::waitpid(child, &status, 0);
  if (!got || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return result;
}

}  // namespace brivna::test
