// The service's clock as we learn it: the offset from ours, taken from an answer's Date
// header when a time stamp was refused.
#pragma once

#include <cstdint>

class ServerClock {
  public:
    // Seconds to add to our UTC clock to get the service's.
    std::int64_t offset_seconds() const { return offset_seconds_; }
    void set_offset_seconds(std::int64_t offset) { offset_seconds_ = offset; }

  private:
    std::int64_t offset_seconds_ = 0;
};
