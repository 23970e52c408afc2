/*
 * Turns each Happening into its event line: std::visit calls one lambda, whose compile-time
 * branches pick the EventWriter call by the alternative's decayed type. An alternative with no
 * branch is passed over silently. The writer drops every call once it is off or closed, so nothing
 * after RunEnded reaches the file.
 */
#include "output/events_target.h"

#include <string>
#include <type_traits>

#include "platform/sha256.h"

void EventsTarget::Take(const Happening &happening) {
  // A reference lets the lambda capture the member writer itself, so its state, such as
  // restart_required_ and Close, changes for later calls.
  events::EventWriter &writer = writer_;
  std::visit(
      [&writer](const auto &told) {
        using Told = std::decay_t<decltype(told)>;
        if constexpr (std::is_same_v<Told, RunStarted>) {
          writer.RunStart(told.program_version, told.mode, told.options, told.process_id,
                          told.host);
        } else if constexpr (std::is_same_v<Told, PackageRead>) {
          // Hashed here: a run without events pays nothing for it.
          platform::Sha256Digest digest;
          // When hashing fails, no package line is written at all, not even one with an empty
          // digest.
          if (platform::Sha256(told.bytes.data(), told.bytes.size(), digest)) {
            writer.Package(std::string(told.path), events::HexText(digest.data(), digest.size()),
                           told.signature);
          }
        } else if constexpr (std::is_same_v<Told, AdapterFound>) {
          writer.Adapter(told.facts);
        } else if constexpr (std::is_same_v<Told, DecisionMade>) {
          writer.DecisionMade(told.mac, told.component, told.installed, told.package, told.decision,
                              told.reason);
        } else if constexpr (std::is_same_v<Told, ToolStarted>) {
          writer.ToolStart(told.tool);
        } else if constexpr (std::is_same_v<Told, ToolEnded>) {
          writer.ToolEnd(told.tool, told.exit_code, told.tool_class, told.seconds);
        } else if constexpr (std::is_same_v<Told, ReadBack>) {
          writer.Verify(told.mac, told.component, told.expected, told.read_back, told.ok);
        } else if constexpr (std::is_same_v<Told, DiscoveryReportWritten>) {
          writer.DiscoveryReport(told.path, told.devices);
        } else if constexpr (std::is_same_v<Told, UpdateReportRead>) {
          writer.UpdateReport(told.path, told.devices, told.items);
        } else if constexpr (std::is_same_v<Told, RunEnded>) {
          // RunEnd closes the writer, so any happening taken after this one is dropped.
          writer.RunEnd(told.exit_code, told.summary, told.ending, told.seconds);
        }
      },
      happening);
}
