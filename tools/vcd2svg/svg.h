// A transaction drawn as an SVG timing diagram: SCL and SDA, each START, repeated START and
// STOP marked, each bit's value over its clock pulse, each acknowledge slot marked ACK or
// NACK, each byte's value and role over its eight bits.
//
// Time runs left to right at a fixed scale, except that idle stretches much longer than the
// shortest interval between edges (a bit-banged bus waits for each library call) are cut to
// a narrow grey band. The diagram wraps onto several rows, each ending after a byte.
#pragma once

#include <string>

#include "transaction.h"
#include "waveform.h"

namespace vcd2svg {

std::string render_svg(const Waveform& waveform, const Transaction& transaction);

}  // namespace vcd2svg
