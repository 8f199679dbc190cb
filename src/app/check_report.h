// What a check run in the daemon's child process hands back to the daemon: the cycle's
// state for the next checks (the address the record holds among it), the service's clock
// offset, and the messages the check showed. Written into bytes in the child, read back
// in the daemon.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "app/update_cycle.h"
#include "base/text.h"

struct CheckReport {
    UpdateCycle::Carried cycle;
    std::int64_t clock_offset_seconds = 0;
    std::vector<Text> messages;
};

Bytes write_check_report(const CheckReport& report);
// Nothing unless `bytes` hold one whole report: a child killed while writing must not
// leave half a state behind.
std::optional<CheckReport> read_check_report(const Bytes& bytes);
