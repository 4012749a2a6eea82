// file_fixture.h - a scratch folder per test for the file and archive tests.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/file.h"
#include "core/file_pack.h"
#include "ferro.h"

namespace fs = std::filesystem;

inline std::vector<uint8_t> Bytes(const std::string &s) { return std::vector<uint8_t>(s.begin(), s.end()); }

inline void WriteFile(const fs::path &path, const std::vector<uint8_t> &data) {
  fs::create_directories(path.parent_path().empty() ? "." : path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char *>(data.data()), static_cast<std::streamsize>(data.size()));
}

inline std::vector<uint8_t> ReadDiskFile(const fs::path &path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline ferro::fra::PackNode File(const std::string &name, const std::vector<uint8_t> &data) {
  ferro::fra::PackNode n;
  n.name = name;
  n.data = data;
  return n;
}

inline ferro::fra::PackNode Folder(const std::string &name, std::vector<ferro::fra::PackNode> children) {
  ferro::fra::PackNode n;
  n.name = name;
  n.folder = true;
  n.children = std::move(children);
  return n;
}

// Every byte of a file through OpenReadFile / ReadFileChar; nullopt-like:
// `opened` false when the open fails.
struct ReadResult {
  bool opened = false;
  std::vector<uint8_t> bytes;
};
inline ReadResult ReadAllChars(const char *path, int async = 0) {
  ReadResult r;
  const int f = OpenReadFile(path, async);
  if (f == 0) return r;
  r.opened = true;
  for (int c; (c = ReadFileChar(f)) != -1;) r.bytes.push_back(static_cast<uint8_t>(c));
  EXPECT_EQ(CloseReadFile(f), 0);
  return r;
}

// Runs each test in a fresh folder under the test program's own work folder,
// with the file system started afresh.
class ScratchFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    home_ = fs::current_path();
    dir_ = home_ / ("scratch_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    fs::current_path(dir_);
    ferro::FileSystemStart();
  }
  void TearDown() override {
    ferro::FileSystemEnd();
    fs::current_path(home_);
    fs::remove_all(dir_);
  }
  fs::path home_, dir_;
};
