// The transaction log (I2CSIM_LOG): one line per bus transaction and per adapter event, in
// simulated time, written as the program runs. Each line starts with the time in seconds
// with six decimals; the second field says what the line is:
//
//   0.000000 open pcf8583@0xA0              the adapter opened; the devices on the bus
//   0.001000 rate 57600                     a rate set ("failed" appended when refused)
//   0.002000 mode 0x01 mask 0x03            a bit mode set ("failed" appended when refused)
//   0.123456 S A0+ 02+ Sr A1+ 30+ 60- P     a transaction, timed at its START (bus.h)
//   0.234567 sample failed                  a pin sample that failed
//   0.345678 unplugged                      the adapter went away (unplug-after)
//   0.456789 interrupt                      SIGINT raised (interrupt-after)
//   0.500000 timeouts 1000 1000             the read and write timeouts set, in ms
//   0.501000 usb 4096 4096                  the USB transfer sizes set (in, out)
//   0.502000 latency 2                      the latency timer set, in ms
//   0.504000 purge 3                        buffers purged (1 receive, 2 transmit)
//   0.512000 read 4096 -> 4096              a read of mode 0x04's samples: asked -> returned
//   0.530000 queue 62                       the bytes waiting in the host buffer
//
// Events are timed when their call began, and written when it ends ("failed" appended when
// it fails); "unplugged" when the last call that worked ended, "interrupt" when the call that
// raised it ended. Lines are written as they complete: a transaction at its STOP, after the
// events that happened during it. A transaction still open when the log closes is written
// without its " P". Nothing is kept: lines go to the stream at once, and flush() after each
// library call makes them visible to a reader while the program runs.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace i2csim {

class TransactionLog {
  public:
    TransactionLog() = default;
    TransactionLog(const TransactionLog&) = delete;
    TransactionLog& operator=(const TransactionLog&) = delete;
    ~TransactionLog() { close(); }

    // Creates the file, or writes to standard error for "-". Returns "" or why the file
    // cannot be written.
    std::string open(const std::string& path);
    bool is_open() const { return file_ != nullptr; }

    // One line: the time, a blank, the text.
    void write(std::uint64_t now_ns, std::string_view text);
    void flush();
    void close();

  private:
    std::FILE* file_ = nullptr;
    bool owned_ = false;  // standard error is not closed
};

}  // namespace i2csim
