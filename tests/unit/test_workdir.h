// A fresh working folder per test with an empty, unloaded catalogue and the
// log going to a file of that folder; console output captured on request.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "catalogue/package_catalogue.h"
#include "runstate/output.h"
#include "runstate/run_flags.h"
#include "test_files.h"

class WorkdirTest : public testing::Test {
protected:
  void SetUp() override {
    old_dir_ = std::filesystem::current_path();
    dir_ = MakeTempFolder("quorlin-unit-");
    std::filesystem::current_path(dir_);
    catalogue_table.clear();
    catalogue_loaded = false;
    RunFlags = 0;
    log_path = (dir_ / "test.log").string();
    log_enable();
  }
  void TearDown() override {
    log_close();
    RunFlags = 0;
    std::filesystem::current_path(old_dir_);
    std::filesystem::remove_all(dir_);
    catalogue_table.clear();
    catalogue_loaded = false;
  }

  void WriteCatalogue(const std::string &text) {
    std::filesystem::create_directories("nic_fw");
    std::ofstream("nic_fw/NICFWData.xml", std::ios::binary | std::ios::trunc) << text;
  }

  std::string LogText() { return FormattedText(log_path); }

  // Runs `action` and returns what it printed on standard output.
  template <typename Action> std::string Console(Action action) {
    testing::internal::CaptureStdout();
    action();
    return testing::internal::GetCapturedStdout();
  }

  std::filesystem::path old_dir_, dir_;
};
