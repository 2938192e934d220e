#include "call_scope.h"

#include <chrono>
#include <csignal>
#include <thread>
#include <utility>

#include "adapter.h"

namespace i2csim {

CallScope::CallScope(CallKind kind, std::uint32_t value, std::uint32_t value2)
    : call_{kind, 0, adapter.now_ns, value, {}, value2} {
    adapter.catch_up();
    if (adapter.open()) ++adapter.calls_since_faults;
}

FtStatus CallScope::check(FtHandle handle) const {
    if (!adapter.open() || handle != &adapter) return FT_STATUS_INVALID_HANDLE;
    const auto& unplug = adapter.faults().unplug_after;
    if (unplug && adapter.calls_since_faults > *unplug) return FT_STATUS_IO_ERROR;
    return FT_STATUS_OK;
}

void CallScope::set_bytes(const std::uint8_t* bytes, std::size_t count) {
    byte_count_ = count;
    if (adapter.recording) call_.bytes.assign(bytes, bytes + count);
}

void CallScope::took_round_trip() {
    adapter.now_ns += adapter.next_round_trip_ns();
}

FtStatus CallScope::finish(FtStatus status) {
    call_.status = status;
    if (adapter.recording) adapter.calls.push_back(std::move(call_));
    bool interrupt = false;
    if (adapter.open()) {
        adapter.catch_up();
        World& world = *adapter.world;
        ++world.tally.calls;
        if (call_.kind == CallKind::Write) world.tally.pin_states += byte_count_;
        if (call_.kind == CallKind::GetBitMode) ++world.tally.samples;
        if (!event_.empty()) {
            world.log.write(call_.start_ns, status == FT_STATUS_OK ? event_ : event_ + " failed");
        }
        const auto& unplug = adapter.faults().unplug_after;
        if (unplug && adapter.calls_since_faults == *unplug) {
            world.log.write(adapter.now_ns, "unplugged");
        }
        const auto& interrupt_after = adapter.faults().interrupt_after;
        interrupt = interrupt_after && adapter.calls_since_faults == *interrupt_after;
        if (interrupt) world.log.write(adapter.now_ns, "interrupt");
        world.vcd.end_call(adapter.now_ns);
        world.log.flush();
        if (world.settings.realtime) {
            std::this_thread::sleep_until(adapter.opened_wall +
                                          std::chrono::nanoseconds(adapter.now_ns));
        }
    }
    // Last, with the files flushed: the handler may end the process. The C runtime runs the
    // handler the program installed (or the default action) the same way on Windows.
    if (interrupt) std::raise(SIGINT);
    return status;
}

}  // namespace i2csim
