// A GoogleTest fixture giving each test a fresh directory of its own, removed afterwards.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>

class TempDirTest : public ::testing::Test {
protected:
  void SetUp() override {
    // In the folder the test environment names for scratch files, as every other program does.
    const char *tmp = std::getenv("TMPDIR");
    std::string name = std::string(tmp && *tmp ? tmp : "/tmp") + "/nodara_test_XXXXXX";
    ASSERT_NE(mkdtemp(name.data()), nullptr) << name;
    dir_ = name;
  }
  void TearDown() override {
    // Left-over files must not fail a test that has already run; the directory is only scratch.
    std::error_code ignored;
    if (!dir_.empty())
      std::filesystem::remove_all(dir_, ignored);
  }
  /// `name` inside the test's directory.
  std::string path(const std::string &name) const { return dir_ + "/" + name; }
  /// Writes `bytes` to `name` in the test's directory and returns its path.
  std::string write(const std::string &name, const std::string &bytes) const {
    std::ofstream(path(name), std::ios::binary) << bytes;
    return path(name);
  }
  /// The whole content of `file`, empty if it cannot be read.
  static std::string read(const std::string &file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::string dir_;
};
