// The events file as a target: each happening it records becomes one line
// of the writer's (events.h); messages and the progress line's ticks are
// not its business.
#pragma once

#include "output/events.h"
#include "output/happenings.h"

class EventsTarget : public OutputTarget {
public:
  explicit EventsTarget(events::EventWriter &writer) : writer_(writer) {}
  void Take(const Happening &happening) override;

private:
  events::EventWriter &writer_;
};
