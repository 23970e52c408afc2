// Runs as values: whole modes run one after another in one process, each
// with its own run, and a target attached to a run's output.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "discovery/discovery.h"
#include "fake_zorvi.h"
#include "inventory/show_configuration.h"
#include "test_workdir.h"

namespace {

std::string CatalogueWith(const char *name, const char *bootcode) {
  return std::string("<nic_fw_package><nic>"
                     "<nic name=\"") +
         name + "\" venid=\"1F2B\" devid=\"7A40\" subvenid=\"1E5A\" subdevid=\"0A21\" bootcode=\"" +
         bootcode + "\" pxe=\"21.6.2\" clp=\"n/a\" iscsi=\"n/a\" ump=\"n/a\" ncsi=\"n/a\" " +
         "ipmi=\"n/a\"/></nic></nic_fw_package>";
}

const std::string kRunMiss =
    "PCI Id 1F2B-7A99-1E5A-0A21 details could not find with ./nic_fw/NICFWData.xml\n";
const std::string kRunNameFailure = "Failed to get NIC name from file (./nic_fw/NICFWData.xml)!\n";
const std::string kRunCompletedWithErrors = "\nNIC firmware discovery completed with errors. \n";

// Lab A: an adapter the catalogue does not list beside one it does, so the
// run ends with errors; lab B: one listed adapter of another address.
std::vector<fake::Adapter> LabA() { return {fake::Family5(1, 0x7A99), fake::Family5(2)}; }
std::vector<fake::Adapter> LabB() { return {fake::Family5(3)}; }

std::string BlockOfLabB(const char *name, const char *bootcode) {
  return std::string("MAC          PCI-ID              NIC\n"
                     "00105A000003 1F2B-7A40-1E5A-0A21 ") +
         name +
         " \n\n"
         "     (Installed)                (Available)              Interface\n"
         "     Image      Version         Image      Version       \n" +
         std::string(81, '-') + "\n" + "      BootCode   1.2.3         BootCode    " + bootcode +
         "\n"
         "      PXE       21.6.1          PXE        21.6.2\n"
         "\n";
}

class RunValueTest : public WorkdirTest {
protected:
  void TearDown() override {
    fake::Uninstall();
    WorkdirTest::TearDown();
  }
  // A run of its own with its own log file, bound to the fake library.
  void StartRun(const char *log_name, uint32_t options = 0, const std::string &report = "") {
    paths_.log_path = (dir_ / log_name).string();
    NewRun(options, report);
    run().library = fake::Binding();
  }
  static std::string FileText(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
};

// Nothing of one run reaches the next: not its adapters, its outcome, its
// catalogue nor its log.
TEST_F(RunValueTest, TwoWholeModesInOneProcessEachGiveTheirOwnOutput) {
  WriteCatalogue(CatalogueWith("Model Four", "1.2.4"));
  fake::Install(LabA());
  StartRun("first.log");
  int exit_code = -1;
  EXPECT_EQ(Console([&] { exit_code = ShowConfiguration(run()); }),
            kRunMiss + kRunCompletedWithErrors);
  EXPECT_EQ(exit_code, 0);
  EXPECT_TRUE(run().outcome.Has(RUN_ERRORS));
  EndRun();
  EXPECT_EQ(FormattedText(dir_ / "first.log"),
            kRunMiss + kRunNameFailure + kRunCompletedWithErrors);

  // Another lab and another package: the discovery report holds lab B's one
  // adapter and the new package's version.
  WriteCatalogue(CatalogueWith("Model Four B", "1.2.9"));
  fake::Install(LabB());
  StartRun("second.log", RUN_DISCOVER, "report.xml");
  const std::string done = "\nSuccessfully generated NIC discovery report to report.xml\n.";
  EXPECT_EQ(Console([&] { exit_code = RunDiscovery(run()); }), done);
  EXPECT_EQ(exit_code, 1);
  EXPECT_EQ(run().outcome.bits, 0u);
  EndRun();
  EXPECT_EQ(FormattedText(dir_ / "second.log"), done);
  const std::string report = FileText("report.xml");
  EXPECT_NE(report.find("<macaddress value=\"00105A000003\" />"), std::string::npos) << report;
  EXPECT_EQ(report.find("00105A000001"), std::string::npos) << report;
  EXPECT_EQ(report.find("00105A000002"), std::string::npos) << report;
  EXPECT_NE(report.find("<version value=\"1.2.9\" />"), std::string::npos) << report;
  EXPECT_EQ(report.find("1.2.4"), std::string::npos) << report;

  // And -c on lab B: the block of its adapter, no error of the first run.
  StartRun("third.log");
  EXPECT_EQ(Console([&] { exit_code = ShowConfiguration(run()); }),
            BlockOfLabB("Model Four B", "1.2.9"));
  EXPECT_EQ(exit_code, 1);
  EndRun();
  EXPECT_EQ(FormattedText(dir_ / "third.log"), BlockOfLabB("Model Four B", "1.2.9"));
}

// Records every message it is handed.
class Recorder : public OutputTarget {
public:
  struct Taken {
    uint16_t message_class;
    MessageChannel channel;
    std::string text;
    bool operator==(const Taken &) const = default;
  };
  void Take(const Happening &happening) override {
    if (const Message *message = std::get_if<Message>(&happening)) {
      taken.push_back({message->message_class, message->channel, std::string(message->text)});
    }
  }
  std::vector<Taken> taken;
};

void PrintTo(const Recorder::Taken &t, std::ostream *out) {
  *out << "{" << t.message_class << ", " << static_cast<int>(t.channel) << ", \"" << t.text
       << "\"}";
}

// A target attached to a run receives each message with its class and
// channel, silent or not, and the console and the log stay as they are.
TEST_F(RunValueTest, AnAttachedTargetReceivesEveryMessageWithItsClass) {
  WriteCatalogue(CatalogueWith("Model Four", "1.2.4"));
  const std::vector<Recorder::Taken> expected = {
      {MSG_PLAIN, MessageChannel::console_and_log, kRunMiss},
      {MSG_PLAIN, MessageChannel::log_only, kRunNameFailure},
      // the versions read, shown with -debug only
      {MSG_PLAIN, MessageChannel::debug, "Parsed version to be 1.2.3 \r\n"},
      {MSG_PLAIN, MessageChannel::debug, "Parsed version to be 21.6.1 \r\n"},
      {MSG_ERROR, MessageChannel::console_and_log, kRunCompletedWithErrors},
  };
  const std::string log = kRunMiss + kRunNameFailure + kRunCompletedWithErrors;
  const struct {
    const char *log_name;
    uint32_t options;
    bool listening;
    std::string console;
  } cases[] = {
      {"alone.log", 0, false, kRunMiss + kRunCompletedWithErrors},
      {"listened.log", 0, true, kRunMiss + kRunCompletedWithErrors},
      {"silent.log", RUN_SILENT, true, ""},
  };
  for (const auto &c : cases) {
    fake::Install(LabA());
    StartRun(c.log_name, c.options);
    Recorder recorder;
    if (c.listening) {
      run().output.Attach(recorder);
    }
    int exit_code = -1;
    EXPECT_EQ(Console([&] { exit_code = ShowConfiguration(run()); }), c.console) << c.log_name;
    EXPECT_EQ(exit_code, 0);
    EndRun();
    EXPECT_EQ(FormattedText(dir_ / c.log_name), log) << c.log_name;
    EXPECT_EQ(recorder.taken, c.listening ? expected : std::vector<Recorder::Taken>{})
        << c.log_name;
  }
}

// Debug messages reach a target with their channel; the console shows
// them on standard error only with -debug, and the log never.
TEST_F(RunValueTest, DebugMessagesGoToStandardErrorAndTargetsOnly) {
  for (const uint32_t options : {uint32_t{0}, RUN_DEBUG, RUN_DEBUG | RUN_SILENT}) {
    StartRun("debug.log", options);
    Recorder recorder;
    run().output.Attach(recorder);
    testing::internal::CaptureStderr();
    debug_write(run().output, "detail %d\n", 7);
    const std::string err = testing::internal::GetCapturedStderr();
    EndRun();
    EXPECT_EQ(err, options == RUN_DEBUG ? "detail 7\n" : "") << options;
    EXPECT_EQ(FormattedText(dir_ / "debug.log"), "") << options;
    EXPECT_EQ(recorder.taken,
              (std::vector<Recorder::Taken>{{MSG_PLAIN, MessageChannel::debug, "detail 7\n"}}));
  }
}

} // namespace
