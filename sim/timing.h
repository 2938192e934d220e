// The simulated adapter's own assumptions about time: what one library call costs, and the
// buffers and timers of synchronous bit-bang mode (sync_pipeline.h). The chip's figures (rates, pin
// updates per baud unit, the bit-bang period) are in chip/adapter_chip.h, the rate the bus layer
// sets in bus/i2c_bus.h.
#pragma once

#include <cstdint>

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
// The chip holds 128 bytes written by the host and not yet clocked onto the pins, and 256
// samples not yet sent back (the sizes the open-source drivers give for this chip). It stops
// clocking while the 256 are full, so a host that does not read stops the pins.
constexpr std::uint32_t kChipTransmitBytes = 128;
constexpr std::uint32_t kChipReceiveBytes = 256;

// Samples travel in 64-byte USB packets: 2 status bytes (which the host library strips) and
// 62 data bytes. A packet goes as soon as it is full; one that is not waits for the latency
// timer, counted from its first sample: 16 ms at power-on, 2 to 255 ms settable.
constexpr std::uint32_t kPacketDataBytes = 62;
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
constexpr std::uint32_t kDefaultLatencyMs = 16;
constexpr std::uint32_t kMinLatencyMs = 2;
constexpr std::uint32_t kMaxLatencyMs = 255;

// The host library reads packets in the background into a buffer of its own, 4 KiB unless
// the USB-parameters call (or I2CSIM_HOST_BUFFER) sets another multiple of 64 up to 64 KiB.
// Packets wait in the chip while it is full.
constexpr std::uint32_t kDefaultHostBufferBytes = 4096;
constexpr std::uint32_t kHostBufferStepBytes = 64;
constexpr std::uint32_t kMaxHostBufferBytes = 65536;

constexpr bool valid_usb_transfer_size(std::uint64_t bytes) {
    return bytes >= kHostBufferStepBytes && bytes <= kMaxHostBufferBytes &&
           bytes % kHostBufferStepBytes == 0;
}

}  // namespace i2csim::timing
