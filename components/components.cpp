/*
 * Exposes the kComponents table as a span, maps a code to its row (nullptr at or past
 * kComponentCount), and maps a row back to its index by pointer difference.
 */
#include "components/components.h"

std::span<const Component> Components() { return kComponents; }

const Component *ComponentFor(FwComponent code) {
  return code < kComponentCount ? &Row(code) : nullptr;
}

std::size_t ComponentIndex(const Component &component) {
  return static_cast<std::size_t>(&component - kComponents);
}

std::size_t ComponentIndex(FwComponent code) { return ComponentIndex(*ComponentFor(code)); }

uint32_t InstalledParts(const Component &component) { return component.installed_parts; }
