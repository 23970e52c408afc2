/*
 * Turns the inventory's adapter entries and component versions into the text and optional values
 * that events carry. It also records on the run the summary line and the ending that its last
 * event reports. Names come from the component table, except for two settings codes named here,
 * and versions are joined from at most three numbers.
 */
#include "run/event_facts.h"

#include "output/output.h"

const char *EventComponentName(FwComponent code) {
  // The settings a boot code write is followed by name no row.
  if (code == FW_CFG_2P5G) {
    return "cfg_2p5g";
  }
  if (code == FW_CFG_GEN2) {
    return "cfg_gen2";
  }
  const Component *component = ComponentFor(code);
  return component != nullptr ? component->event_name : "unknown";
}

const char *EventComponentName(const Component &component) { return component.event_name; }

// No more than three numbers are written, whatever parts says: parts 2 with {7, 1, 3} gives "7.1",
// and parts 0 gives an empty string.
std::string EventVersionText(const uint32_t *numbers, uint32_t parts) {
  std::string text;
  for (uint32_t i = 0; i < parts && i < 3; ++i) {
    if (i != 0) {
      text += '.';
    }
    text += std::to_string(numbers[i]);
  }
  return text;
}

// An adapter whose flags lack the component's bit gets no version rather than zeros.
events::Version InstalledVersionText(const Component &component, const NicEntry &entry) {
  if ((entry.flags & component.nic_bit) == 0) {
    return std::nullopt;
  }
  uint32_t numbers[3] = {};
  InstalledVersion(component, entry, numbers);
  return EventVersionText(numbers, VersionParts(component, entry));
}

events::AdapterFacts AdapterFactsOf(const NicEntry &entry) {
  events::AdapterFacts facts;
  facts.mac = EventText(entry.mac_address);
  facts.model = EventText(entry.model_name);
  facts.vendor_id = entry.vendor_id;
  facts.device_id = entry.device_id;
  facts.subsystem_vendor_id = entry.subsys_vendor_id;
  facts.subsystem_device_id = entry.subsys_device_id;
  facts.family = entry.nic_type;
  // One pair per table row, in table order, including components the adapter lacks, whose version
  // is nullopt.
  for (const Component &component : Components()) {
    facts.installed.push_back(
        {EventComponentName(component), InstalledVersionText(component, entry)});
  }
  return facts;
}

void PrintSummary(Run &run, uint16_t message_class, const std::string &line) {
  Output(run.output, message_class, "%s", line.c_str());
  // Line ends and spaces are trimmed at both ends, so "\r\n Done \n" is kept as "Done"; a line
  // made only of those characters sets an empty summary rather than none.
  const std::size_t first = line.find_first_not_of("\r\n ");
  if (first == std::string::npos) {
    run.summary = std::string();
    return;
  }
  const std::size_t last = line.find_last_not_of("\r\n ");
  run.summary = line.substr(first, last - first + 1);
}

// A mode's own ending carries no cause or detail.
void RunEnds(Run &run, events::Outcome outcome) { run.ending = events::Ending{outcome, {}, {}}; }

void RunRefused(Run &run, events::Cause cause, const std::optional<std::string> &detail) {
  run.ending = events::Ending{events::Outcome::refused, cause, detail};
}
