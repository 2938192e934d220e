// Fuzz target for the simulated adapter: one input is one world, opened through FT_Open with
// settings taken from the input, driven by the library calls the input describes, checked
// after every call, and closed again.
//
// Input layout:
//   line 1   the I2CSIM_DEVICES value (any text; a device list that gives a parameter
//            naming a file, such as file= or image=, is rejected, since a fuzzed path could
//            name a terminal or a pipe and block the run, and image= writes the file)
//   line 2   the I2CSIM_FAULT value (any text; a list naming interrupt-after is rejected,
//            since the SIGINT it raises would end the fuzzer)
//   then     operations, each an opcode byte (taken modulo 9) and its operands:
//     0 n b1..bn   FT_Write of n pin bytes (fewer if the input ends)
//     1            FT_GetBitMode
//     2 b2 b1 b0   FT_SetBaudRate with the 24-bit value b2 b1 b0
//     3 mask mode  FT_SetBitMode
//     4 e m        simulated time passes: m << (e % 48) ns, up to about 13 months, while
//                  the total stays under a century
//     5 k          one FT_Write of a bus event, k % 4: START, STOP, a byte read and
//                  acknowledged, a byte read and not acknowledged
//     6 b          one FT_Write of byte b sent by the master with its acknowledge slot
//     7 k          a call the library must refuse (k % 5: a second FT_Open, FT_Open with no
//                  handle, a handle never opened, no buffer, no place for the sample)
//     8 k ...      a call of synchronous bit-bang mode, k % 6: FT_Read n (operand n),
//                  FT_GetQueueStatus, FT_SetLatencyTimer ms, FT_SetTimeouts r w (ms),
//                  FT_Purge mask, FT_SetUSBParameters i o (i x 64 and o x 64 bytes)
//
// Checked, with a message and abort() when broken:
// - FT_Open: success with nothing on standard error; a bad setting refused with exactly one
//   line naming an I2CSIM_ variable; no other outcome.
// - after every call: every invariant of the bus decoder and the models (check_models(),
//   which also finds a model holding a transfer open while the bus is idle); simulated time
//   never goes back; a write that succeeds reports every byte written (in synchronous mode,
//   where a write timeout may cut it short, no more than that); a read that succeeds returns
//   no more than it asked for; a call that must be refused is refused.
// Crashes, hangs, leaks and undefined behaviour are left to libFuzzer and the sanitizers.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "device_kind.h"
#include "ftd2xx_entry_points.h"
#include "i2csim.h"
#include "sim_settings.h"
#include "standard_error.h"
#include "waveform.h"

namespace {

// Waits stop short of a century of simulated time, far from the 584 years a 64-bit count
// of nanoseconds holds.
constexpr std::uint64_t kTimeLimitNs = 100ULL * 366 * 24 * 3600 * 1'000'000'000;

// Reads the input front to back; past its end every byte reads 0.
class Input {
  public:
    Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    bool empty() const { return next_ == size_; }
    std::uint8_t byte() { return empty() ? 0 : data_[next_++]; }
    // Up to the next newline (taken, not returned) or the end.
    std::string line() {
        std::string text;
        while (!empty()) {
            const char c = static_cast<char>(data_[next_++]);
            if (c == '\n') break;
            text += c;
        }
        return text;
    }
    // Up to n bytes, as many as are left.
    waveform::Pins bytes(std::size_t n) {
        waveform::Pins taken;
        while (taken.size() < n && !empty()) taken.push_back(data_[next_++]);
        return taken;
    }

  private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t next_ = 0;
};

[[noreturn]] void broken(const std::string& what) {
    std::fprintf(stderr, "sim-fuzz: %s\n", what.c_str());
    std::abort();
}

// Whether a device list may give a parameter that names a file: the key of any kind's file
// parameter followed by '=', blanks allowed between them as the settings allow.
bool names_a_file(std::string_view devices) {
    for (const i2csim::DeviceKind& kind : i2csim::device_kinds()) {
        for (const i2csim::DeviceParam& param : kind.params) {
            if (!i2csim::names_a_file(param.type)) continue;
            for (std::size_t at = devices.find(param.key); at != std::string_view::npos;
                 at = devices.find(param.key, at + 1)) {
                std::size_t next = at + param.key.size();
                while (next < devices.size() && (devices[next] == ' ' || devices[next] == '\t')) {
                    ++next;
                }
                if (next < devices.size() && devices[next] == '=') return true;
            }
        }
    }
    return false;
}

// Whether a fault list may name interrupt-after (the fault parser takes item names exactly,
// so any list that does contains the name).
bool names_an_interrupt(std::string_view faults) {
    return faults.find("interrupt-after") != std::string_view::npos;
}

// Opens the world the settings describe. Returns the handle, or null when the settings were
// refused as they must be.
FtHandle open_world(const std::string& devices, const std::string& faults) {
    clear_sim_settings();
    setenv("I2CSIM_DEVICES", devices.c_str(), 1);
    setenv("I2CSIM_FAULT", faults.c_str(), 1);
    FtHandle handle = nullptr;
    FtStatus status = FT_STATUS_OK;
    const std::string said = standard_error_of([&] { status = FT_Open(0, &handle); });
    switch (status) {
        case FT_STATUS_OK:
            if (!said.empty()) broken("an open that succeeded printed: " + said);
            return handle;
        case FT_STATUS_INVALID_PARAMETER:
            if (said.rfind("I2CSIM_", 0) != 0 || said.find('\n') != said.size() - 1) {
                broken("a refused setting did not give one line naming its variable: " + said);
            }
            return nullptr;
        case FT_STATUS_DEVICE_NOT_FOUND:  // fail-open
            if (!said.empty()) broken("an adapter not found printed: " + said);
            return nullptr;
        default:
            broken("FT_Open gave status " + std::to_string(status));
    }
}

// Whether the last mode set was synchronous bit-bang: a write may then end short.
bool sync_mode = false;

FtStatus write(FtHandle handle, waveform::Pins pins) {
    FtWord written = 0;
    const auto count = static_cast<FtWord>(pins.size());
    const FtStatus status = FT_Write(handle, pins.data(), count, &written);
    if (status == FT_STATUS_OK && (sync_mode ? written > count : written != count)) {
        broken("a write of " + std::to_string(count) + " bytes reported " +
               std::to_string(written));
    }
    return status;
}

void must_refuse(FtStatus status, const char* call) {
    if (status == FT_STATUS_OK) broken(std::string(call) + " was accepted");
}

void refused_call(FtHandle handle, int which) {
    std::uint8_t byte = 0;
    FtWord written = 0;
    FtHandle other = nullptr;
    switch (which) {
        case 0:
            must_refuse(FT_Open(0, &other), "a second FT_Open");
            break;
        case 1:
            must_refuse(FT_Open(0, nullptr), "FT_Open with no handle");
            break;
        case 2:
            must_refuse(FT_Write(&byte, &byte, 1, &written), "FT_Write on a handle never opened");
            break;
        case 3:
            must_refuse(FT_Write(handle, nullptr, 1, &written), "FT_Write with no buffer");
            break;
        default:
            must_refuse(FT_GetBitMode(handle, nullptr), "FT_GetBitMode with no place for it");
    }
}

void sync_call(FtHandle handle, Input& in) {
    FtWord n = 0;
    switch (in.byte() % 6) {
        case 0: {
            const FtWord count = in.byte();
            std::uint8_t buffer[256];
            FtWord returned = 0;
            if (FT_Read(handle, buffer, count, &returned) == FT_STATUS_OK && returned > count) {
                broken("a read of " + std::to_string(count) + " bytes returned " +
                       std::to_string(returned));
            }
            break;
        }
        case 1:
            FT_GetQueueStatus(handle, &n);
            break;
        case 2:
            FT_SetLatencyTimer(handle, in.byte());
            break;
        case 3: {
            const FtWord read_ms = in.byte();
            FT_SetTimeouts(handle, read_ms, in.byte());
            break;
        }
        case 4:
            FT_Purge(handle, in.byte());
            break;
        default: {
            const FtWord in_size = FtWord{in.byte()} * 64;
            FT_SetUSBParameters(handle, in_size, FtWord{in.byte()} * 64);
        }
    }
}

void run_operation(FtHandle handle, Input& in) {
    using namespace waveform;
    switch (in.byte() % 9) {
        case 0:
            write(handle, in.bytes(in.byte()));
            break;
        case 1: {
            std::uint8_t pins = 0;
            FT_GetBitMode(handle, &pins);
            break;
        }
        case 2: {
            FtWord rate = in.byte();
            rate = rate << 8 | in.byte();
            rate = rate << 8 | in.byte();
            FT_SetBaudRate(handle, rate);
            break;
        }
        case 3: {
            const std::uint8_t mask = in.byte();
            const std::uint8_t mode = in.byte();
            if (FT_SetBitMode(handle, mask, mode) == FT_STATUS_OK) {
                sync_mode = mode == FT_BITMODE_SYNC_BITBANG;
            }
            break;
        }
        case 4: {
            const int shift = in.byte() % 48;
            const std::uint64_t wait = std::uint64_t{in.byte()} << shift;
            if (wait < kTimeLimitNs - i2csim::now_ns()) i2csim::advance_ns(wait);
            break;
        }
        case 5: {
            const Pins events[] = {kStart, kStop, received(true), received(false)};
            write(handle, events[in.byte() % 4]);
            break;
        }
        case 6:
            write(handle, sent(in.byte()));
            break;
        case 7:
            refused_call(handle, in.byte() % 5);
            break;
        default:
            sync_call(handle, in);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Input in(data, size);
    const std::string devices = in.line();
    if (names_a_file(devices)) return -1;
    const std::string faults = in.line();
    if (names_an_interrupt(faults)) return -1;

    i2csim::close_adapter();
    sync_mode = false;
    const FtHandle handle = open_world(devices, faults);
    if (handle == nullptr) return 0;
    std::uint64_t then = i2csim::now_ns();
    while (!in.empty()) {
        run_operation(handle, in);
        const std::string problem = i2csim::check_models();
        if (!problem.empty()) broken(problem);
        const std::uint64_t now = i2csim::now_ns();
        if (now < then) broken("simulated time went back");
        then = now;
    }
    i2csim::close_adapter();
    return 0;
}
