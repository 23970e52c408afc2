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
    log_ = std::make_unique<LogTarget>(run_->output, paths_.log_path);
    console_ = std::make_unique<ConsoleTarget>(run_->options.Has(RUN_SILENT),
                                               run_->options.Has(RUN_DEBUG));
    run_->output.Attach(*log_);
    run_->output.Attach(*console_);
    log_->Enable();
  }
  void EndRun() {
    run_.reset();
    console_.reset();
    log_.reset();
    catalogue_.reset();
  }
  ::Run &run() { return *run_; }
  // Closes the log file: the next message opens it again.
  void CloseLog() { log_->Close(); }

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
  // The targets the shell would attach first: the log, then the console.
  std::unique_ptr<LogTarget> log_;
  std::unique_ptr<ConsoleTarget> console_;
};
