// The run's facts as its happenings carry them: component names, versions
// as text, an adapter's identity and installed versions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>

#include "adapters/adapter_table.h"
#include "adapters/firmware_components.h"
#include "output/events.h"
#include "run/run.h"

// A fixed field's text up to its terminator, never past the field.
template <std::size_t N> std::string EventText(const char (&field)[N]) {
  return std::string(field, strnlen(field, N));
}

// The row's event name, or a setting's ("cfg_2p5g", "cfg_gen2").
const char *EventComponentName(const Component &component);
const char *EventComponentName(FwComponent code);

// "3.4" or "7.1.3": the first `parts` numbers, unsigned.
std::string EventVersionText(const uint32_t *numbers, uint32_t parts);

// The installed version of `component` in the parts compared for the
// adapter's family; nullopt when the adapter does not have the component.
events::Version InstalledVersionText(const Component &component, const NicEntry &entry);

// What the inventory holds of the adapter.
events::AdapterFacts AdapterFactsOf(const NicEntry &entry);

// Prints the line that closes the mode (console and log, as Output) and keeps
// it for the run's end: the text without the line ends and blanks around it.
void PrintSummary(Run &run, uint16_t message_class, const std::string &line);

// The ending the run's last event tells: the mode's own, or a refusal before
// any write with its cause (and the case, number or words at fault).
void RunEnds(Run &run, events::Outcome outcome);
void RunRefused(Run &run, events::Cause cause,
                const std::optional<std::string> &detail = std::nullopt);
