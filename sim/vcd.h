// A value-change dump of the bus as it runs (timescale 1 ns): 1-bit wires SCL and SDA, the
// levels a probe on the bus sees (SDA is the wired level, so acknowledges show), and D0..D7
// as the adapter drives and senses them. Initial values at #0, then a change only when a
// level changes. A reader cannot tell how long the levels after the last timestamp last, so
// it may drop them (a closing STOP with them): the caller ends each library call with
// end_call(), which stamps the time the call ended and flushes, so the file is whole after
// every call even when a run is cut short. finish() adds a last timestamp if still needed.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace i2csim {

// The levels the dump shows at one instant.
struct Probe {
    bool scl;
    bool sda;
    std::uint8_t pins;  // D0..D7, bit n for Dn

    bool operator==(const Probe&) const = default;
};

class Vcd {
  public:
    Vcd() = default;
    Vcd(const Vcd&) = delete;
    Vcd& operator=(const Vcd&) = delete;
    ~Vcd() { close(); }

    // Creates the file and writes the header and the initial values. Returns "" or why the
    // file cannot be written.
    std::string open(const std::string& path, const Probe& initial);
    bool is_open() const { return file_ != nullptr; }

    void change(std::uint64_t now_ns, const Probe& probe);
    // A library call ended at now_ns: stamps that time when it is after the last change
    // and nothing is stamped after that change yet; flushes.
    void end_call(std::uint64_t now_ns);
    // Writes a last timestamp, no earlier than now_ns and after the last change; closes.
    void finish(std::uint64_t now_ns);

  private:
    void close();
    void stamp(std::uint64_t now_ns);
    void write_changes(const Probe& probe, bool all);

    std::FILE* file_ = nullptr;
    Probe last_{};
    std::uint64_t last_ns_ = 0;   // the time of the last change
    std::uint64_t stamp_ns_ = 0;  // the last timestamp written
};

}  // namespace i2csim
