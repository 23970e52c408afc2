// A fresh working folder per test with a run of its own: an empty, unloaded
// catalogue, the log going to a file of that folder, console output captured
// on request.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "catalogue/package_catalogue.h"
#include "output/output.h"
#include "run/run.h"
#include "test_files.h"

class WorkdirTest : public testing::Test {
protected:
  void SetUp() override {
    old_dir_ = std::filesystem::current_path();
    dir_ = MakeTempFolder("quorlin-unit-");
    std::filesystem::current_path(dir_);
    paths_.log_path = (dir_ / "test.log").string();
    NewRun();
  }
  void TearDown() override {
    EndRun();
    std::filesystem::current_path(old_dir_);
    std::filesystem::remove_all(dir_);
  }

  // Starts the test's run anew with these options (and paths_): a fresh
  // outcome, catalogue and log, logging enabled.
  void NewRun(uint32_t option_bits = 0, const std::string &report_path = std::string()) {
    EndRun();
    RunOptions options;
    options.bits = option_bits;
    options.report_path = report_path;
    catalogue_ = std::make_unique<CatalogueTable>();
    run_ = std::make_unique<::Run>(options, paths_, *catalogue_);
    active_ = std::make_unique<ActiveMessages>(run_->messages);
    log_enable();
  }
  void EndRun() {
    active_.reset();
    run_.reset();
    catalogue_.reset();
  }
  ::Run &run() { return *run_; }

  void WriteCatalogue(const std::string &text) {
    std::filesystem::create_directories("nic_fw");
    std::ofstream("nic_fw/NICFWData.xml", std::ios::binary | std::ios::trunc) << text;
  }

  std::string LogText() { return FormattedText(paths_.log_path); }

  // Runs `action` and returns what it printed on standard output.
  template <typename Action> std::string Console(Action action) {
    testing::internal::CaptureStdout();
    action();
    return testing::internal::GetCapturedStdout();
  }

  std::filesystem::path old_dir_, dir_;
  RunPaths paths_;
  std::unique_ptr<CatalogueTable> catalogue_;
  std::unique_ptr<::Run> run_;
  std::unique_ptr<ActiveMessages> active_;
};
