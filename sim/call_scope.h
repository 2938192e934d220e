// The bookkeeping of one library call, from entry to return: the call recorded (when the
// control API records), its event logged with " failed" when it fails, the unplug logged on
// the call that reaches unplug-after, the VCD stamped with the time the call ended, the
// files flushed, the call paced to the wall clock with I2CSIM_REALTIME=1, and SIGINT raised
// on the call that reaches interrupt-after (logged as "interrupt").
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "ftd2xx_types.h"
#include "i2csim.h"

namespace i2csim {

class CallScope {
  public:
    // The call has entered: it counts towards unplug-after from here, and mode 0x04's
    // pipeline is brought up to the time it starts.
    CallScope(CallKind kind, std::uint32_t value, std::uint32_t value2 = 0);
    CallScope(const CallScope&) = delete;
    CallScope& operator=(const CallScope&) = delete;

    // The checks every call but FT_Open makes before reaching the adapter: a handle that is
    // not the open adapter's, then an adapter already unplugged.
    FtStatus check(FtHandle handle) const;

    // Logs `text` at the call's start when the call ends, with " failed" if it fails.
    void log_event(std::string text) { event_ = std::move(text); }

    // The bytes of the call, recorded with it while recording.
    void set_bytes(const std::uint8_t* bytes, std::size_t count);
    // What the call returned in place of its argument (GetQueueStatus).
    void set_value(std::uint32_t value) { call_.value = value; }

    // The call reached the adapter: it costs a round trip.
    void took_round_trip();

    // The call returns `status`: mode 0x04's pipeline brought up to the call's end, the
    // bookkeeping above, then the status to return.
    FtStatus finish(FtStatus status);

  private:
    Call call_;
    std::string event_;
    std::size_t byte_count_ = 0;  // set_bytes' count, recorded or not
};

}  // namespace i2csim
