// The simulated adapter's own assumptions about time: what one library call costs, and the
// buffers and timers of synchronous bit-bang mode (sync_pipeline.h). The chip's figures (rates, pin
// updates per baud unit, the bit-bang period) are in chip/adapter_chip.h, the rate the bus layer
// sets in bus/i2c_bus.h.
#pragma once

#include <cstdint>

#include "adapter_chip.h"

namespace i2csim::timing {

// Time one library call takes on the USB bus (a round trip). Full-speed USB schedules
// transfers in 1 ms frames, and users of such adapters report 0.1 to 1 ms per call; the
// simulator charges the frame time by default. I2CSIM_ROUNDTRIP_US changes it.
constexpr std::uint64_t kDefaultRoundTripNs = 1'000'000;

// The shortest round trip reported for these adapters: the figure a bound on retries must
// hold against, since the fastest adapter spends the least time per call.
constexpr std::uint64_t kShortestRoundTripNs = 100'000;

// Synchronous bit-bang mode (0x04): how far pin bytes and their samples may run ahead of the
// calls that write and read them.
//
// The chip's buffers (adapter_chip.h): it stops clocking while its receive buffer is full,
// so a host that does not read stops the pins.
constexpr std::uint32_t kChipTransmitBytes = CHIP_TRANSMIT_BYTES;
constexpr std::uint32_t kChipReceiveBytes = CHIP_RECEIVE_BYTES;

// Samples travel in USB packets of CHIP_PACKET_DATA_BYTES (adapter_chip.h); one not full
// waits for the latency timer.
constexpr std::uint32_t kPacketDataBytes = CHIP_PACKET_DATA_BYTES;
// Full-speed USB carries at most 19 bulk packets of 64 bytes in a 1 ms frame (Microchip's
// developer help, "USB Frames": full speed, bulk, 64 bytes, up to 19 a frame, 1.2 MB/s; the
// figure is the bus's, shared by both directions, so a stream that moves pin bytes out while
// samples come in has less, and the model is optimistic there by up to two): one packet of samples
// moves to the host no sooner than 1/19 ms after the one before, 1,178 samples a millisecond at
// most. A chip that clocks faster fills its buffer and stops until packets leave (host to chip the
// limit is 1,216 bytes a millisecond, above the samples' rate, so the samples are what slow a
// stream).
constexpr std::uint32_t kPacketsPerFrame = 19;
constexpr std::uint64_t kPacketIntervalNs = 1'000'000 / kPacketsPerFrame;
constexpr std::uint32_t kDefaultLatencyMs = CHIP_DEFAULT_LATENCY_MS;
constexpr std::uint32_t kMinLatencyMs = CHIP_MIN_LATENCY_MS;
constexpr std::uint32_t kMaxLatencyMs = CHIP_MAX_LATENCY_MS;

// The host library reads packets in the background into a buffer of its own, 4 KiB unless
// the USB-parameters call (or I2CSIM_HOST_BUFFER) sets another multiple of 64 up to 64 KiB.
// Packets wait in the chip while it is full.
constexpr std::uint32_t kDefaultHostBufferBytes = CHIP_HOST_BUFFER_BYTES;
constexpr std::uint32_t kHostBufferStepBytes = CHIP_HOST_BUFFER_STEP_BYTES;
constexpr std::uint32_t kMaxHostBufferBytes = CHIP_MAX_HOST_BUFFER_BYTES;

constexpr bool valid_usb_transfer_size(std::uint64_t bytes) {
    return bytes >= kHostBufferStepBytes && bytes <= kMaxHostBufferBytes &&
           bytes % kHostBufferStepBytes == 0;
}

}  // namespace i2csim::timing
