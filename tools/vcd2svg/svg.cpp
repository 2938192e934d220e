#include "svg.h"

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <vector>

namespace vcd2svg {

namespace {

// Across: the shortest interval between edges is one unit; idle stretches longer than
// kCutAfterUnits units are drawn kCutPx wide.
constexpr double kUnitPx = 12;
constexpr double kCutPx = 14;
constexpr std::uint64_t kCutAfterUnits = 4;
constexpr double kMaxRowPx = 900;
constexpr double kLeftPx = 48;  // the wire names
constexpr double kRightPx = 16;
// Down the page, and within a row.
constexpr double kHeaderPx = 66;
constexpr double kRowPx = 150;
constexpr double kFooterPx = 60;
constexpr double kByteLabelY = 14;
constexpr double kBracketY = 21;
constexpr double kBitY = 42;
constexpr double kSclHigh = 52;
constexpr double kSclLow = 76;
constexpr double kSdaHigh = 94;
constexpr double kSdaLow = 118;
constexpr double kMarkLabelY = 136;

constexpr const char* kGood = "#1a7f37";  // START, ACK
constexpr const char* kBad = "#c0392b";   // STOP, NACK

std::string number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", value);
    return text;
}

// "4.34 us", "1.00 ms"
std::string duration(std::uint64_t ns) {
    char text[32];
    if (ns < 1'000'000) {
        std::snprintf(text, sizeof text, "%.2f \u00b5s", static_cast<double>(ns) / 1e3);
    } else {
        std::snprintf(text, sizeof text, "%.2f ms", static_cast<double>(ns) / 1e6);
    }
    return text;
}

// Where each instant goes across the page: linear between the edges, idle stretches cut.
class TimeAxis {
  public:
    struct Cut {
        double x;
        std::uint64_t ns;
    };

    TimeAxis(const Waveform& waveform, const Transaction& t) {
        std::vector<std::uint64_t> inside;
        for (const WireState& s : waveform.states) {
            if (s.time_ns >= t.start_ns && s.time_ns <= t.end_ns) inside.push_back(s.time_ns);
        }
        unit_ns_ = 0;
        for (std::size_t i = 1; i < inside.size(); ++i) {
            const std::uint64_t dt = inside[i] - inside[i - 1];
            if (dt > 0 && (unit_ns_ == 0 || dt < unit_ns_)) unit_ns_ = dt;
        }
        if (unit_ns_ == 0) unit_ns_ = 1000;
        const std::uint64_t lead = 2 * unit_ns_;
        const std::uint64_t begin = t.start_ns > lead ? t.start_ns - lead : 0;
        const std::uint64_t end = t.end_ns + lead;
        times_.push_back(begin);
        for (const WireState& s : waveform.states) {
            if (s.time_ns > begin && s.time_ns < end) times_.push_back(s.time_ns);
        }
        times_.push_back(end);
        xs_.push_back(0);
        for (std::size_t i = 1; i < times_.size(); ++i) {
            const std::uint64_t dt = times_[i] - times_[i - 1];
            if (dt > kCutAfterUnits * unit_ns_) {
                cuts_.push_back({xs_.back(), dt});
                xs_.push_back(xs_.back() + kCutPx);
            } else {
                xs_.push_back(xs_.back() +
                              static_cast<double>(dt) * kUnitPx / static_cast<double>(unit_ns_));
            }
        }
    }

    double x(std::uint64_t t) const {
        if (t <= times_.front()) return 0;
        if (t >= times_.back()) return xs_.back();
        const std::size_t i = std::upper_bound(times_.begin(), times_.end(), t) - times_.begin();
        const double part =
            static_cast<double>(t - times_[i - 1]) / static_cast<double>(times_[i] - times_[i - 1]);
        return xs_[i - 1] + part * (xs_[i] - xs_[i - 1]);
    }
    std::uint64_t begin() const { return times_.front(); }
    std::uint64_t end() const { return times_.back(); }
    double width() const { return xs_.back(); }
    std::uint64_t unit_ns() const { return unit_ns_; }
    const std::vector<Cut>& cuts() const { return cuts_; }

  private:
    std::uint64_t unit_ns_;
    std::vector<std::uint64_t> times_;
    std::vector<double> xs_;
    std::vector<Cut> cuts_;
};

// One wire as a path of horizontal and vertical strokes.
std::string wire_path(const Waveform& waveform, const TimeAxis& axis, bool WireState::*wire,
                      double high_y, double low_y) {
    bool level = waveform.states.front().*wire;
    for (const WireState& s : waveform.states) {
        if (s.time_ns > axis.begin()) break;
        level = s.*wire;
    }
    std::string d = "M0 " + number(level ? high_y : low_y);
    for (const WireState& s : waveform.states) {
        if (s.time_ns <= axis.begin() || s.time_ns >= axis.end() || s.*wire == level) continue;
        level = s.*wire;
        d += " H" + number(axis.x(s.time_ns)) + " V" + number(level ? high_y : low_y);
    }
    return d + " H" + number(axis.width());
}

std::string text(double x, double y, const std::string& content, const std::string& attributes) {
    return "<text x=\"" + number(x) + "\" y=\"" + number(y) + "\" " + attributes + ">" + content +
           "</text>\n";
}

std::string byte_label(const Byte& byte) {
    char value[8];
    std::snprintf(value, sizeof value, "%02X", byte.value());
    switch (byte.role) {
        case ByteRole::Address:
            return std::string(value) +
                   ((byte.value() & 1) != 0 ? " \u00b7 address, read" : " \u00b7 address, write");
        case ByteRole::Written:
            return std::string(value) + " \u00b7 written";
        case ByteRole::Read:
            return std::string(value) + " \u00b7 read";
    }
    return value;
}

// Everything in the transaction's own coordinates: x from 0 to the axis width, y within one
// row. Each row shows a window of it.
std::string wave(const Waveform& waveform, const Transaction& t, const TimeAxis& axis) {
    std::string out;
    for (const TimeAxis::Cut& cut : axis.cuts()) {
        out += "<rect x=\"" + number(cut.x) + "\" y=\"" + number(kSclHigh - 4) + "\" width=\"" +
               number(kCutPx) + "\" height=\"" + number(kSdaLow - kSclHigh + 8) +
               "\" fill=\"#eeeeee\"/>\n";
    }
    for (const Mark& mark : t.marks) {
        const bool stop = mark.kind == MarkKind::Stop;
        const double x = axis.x(mark.time_ns);
        const char* colour = stop ? kBad : kGood;
        out += "<line x1=\"" + number(x) + "\" y1=\"" + number(kSclHigh - 6) + "\" x2=\"" +
               number(x) + "\" y2=\"" + number(kSdaLow + 6) + "\" stroke=\"" + colour +
               "\" stroke-dasharray=\"3 2\"/>\n";
        const char* name = stop ? "P" : mark.kind == MarkKind::Start ? "S" : "Sr";
        out += text(
            x, kMarkLabelY, name,
            std::string("text-anchor=\"middle\" font-weight=\"bold\" fill=\"") + colour + "\"");
    }
    out += "<path d=\"" + wire_path(waveform, axis, &WireState::scl, kSclHigh, kSclLow) +
           "\" fill=\"none\" stroke=\"#1f4e9e\" stroke-width=\"2\"/>\n";
    out += "<path d=\"" + wire_path(waveform, axis, &WireState::sda, kSdaHigh, kSdaLow) +
           "\" fill=\"none\" stroke=\"#202020\" stroke-width=\"2\"/>\n";
    for (const Byte& byte : t.bytes) {
        for (std::size_t i = 0; i < byte.bits.size(); ++i) {
            const Bit& bit = byte.bits[i];
            const double x = (axis.x(bit.rise_ns) + axis.x(bit.fall_ns)) / 2;
            if (i < 8) {
                out += text(x, kBitY, bit.value ? "1" : "0",
                            "text-anchor=\"middle\" font-size=\"11\" fill=\"#555\"");
            } else {
                out += text(x, kMarkLabelY, bit.value ? "NACK" : "ACK",
                            std::string("text-anchor=\"middle\" font-size=\"10\" "
                                        "font-weight=\"bold\" fill=\"") +
                                (bit.value ? kBad : kGood) + "\"");
            }
        }
        const double left = axis.x(byte.bits.front().rise_ns) - 4;
        const double right =
            axis.x(byte.bits[std::min<std::size_t>(7, byte.bits.size() - 1)].fall_ns) + 4;
        out += "<path d=\"M" + number(left) + " " + number(kBracketY + 5) + " V" +
               number(kBracketY) + " H" + number(right) + " V" + number(kBracketY + 5) +
               "\" fill=\"none\" stroke=\"#888\"/>\n";
        out += text((left + right) / 2, kByteLabelY, byte_label(byte),
                    "text-anchor=\"middle\" font-size=\"13\" fill=\"#202020\"");
    }
    return out;
}

// Row ends: between two bytes, clear of the first one's acknowledge label and of the
// second one's label and of any START between them; as far along as a row allows.
std::vector<double> row_ends(const Transaction& t, const TimeAxis& axis) {
    constexpr double kAckHalfPx = 15;   // half a "NACK" and a little
    constexpr double kMarkHalfPx = 10;  // half an "Sr" and a little
    std::vector<double> breaks;
    for (std::size_t i = 1; i < t.bytes.size(); ++i) {
        const Bit& last = t.bytes[i - 1].bits.back();
        const std::uint64_t next_rise = t.bytes[i].bits.front().rise_ns;
        const double left = (axis.x(last.rise_ns) + axis.x(last.fall_ns)) / 2 + kAckHalfPx;
        double right = axis.x(next_rise) - 6;
        for (const Mark& mark : t.marks) {
            if (mark.time_ns > last.fall_ns && mark.time_ns < next_rise) {
                right = std::min(right, axis.x(mark.time_ns) - kMarkHalfPx);
            }
        }
        breaks.push_back(left < right ? (left + right) / 2 : left);
    }
    std::vector<double> ends;
    double start = 0;
    while (start < axis.width()) {
        const double limit = start + kMaxRowPx;
        double end = std::min(limit, axis.width());
        if (limit < axis.width()) {
            for (const double b : breaks) {
                if (b > start + 1 && b <= limit) end = b;
            }
        }
        ends.push_back(end);
        start = end;
    }
    return ends;
}

// "0.075896 s", cut to the microsecond like the simulator's log.
std::string seconds(std::uint64_t ns) {
    char text[32];
    std::snprintf(text, sizeof text, "%llu.%06llu s",
                  static_cast<unsigned long long>(ns / 1'000'000'000),
                  static_cast<unsigned long long>(ns / 1000 % 1'000'000));
    return text;
}

// What the marks mean, the scale, and the idle stretches cut short: one line each.
std::vector<std::string> footer(const TimeAxis& axis) {
    char scale[32];
    std::snprintf(scale, sizeof scale, "%.0f px", kUnitPx);
    std::vector<std::string> lines = {
        "S start, Sr repeated start, P stop; ACK: SDA low at the ninth clock (+), NACK: high (-).",
        "Scale: " + duration(axis.unit_ns()) + ", the shortest interval between edges, is " +
            scale + "."};
    if (!axis.cuts().empty()) {
        std::uint64_t shortest = axis.cuts().front().ns, longest = shortest;
        for (const TimeAxis::Cut& cut : axis.cuts()) {
            shortest = std::min(shortest, cut.ns);
            longest = std::max(longest, cut.ns);
        }
        const std::string range = duration(shortest) == duration(longest)
                                      ? duration(shortest)
                                      : duration(shortest) + " to " + duration(longest);
        lines.push_back("Grey bands: idle stretches of " + range + ", cut short.");
    }
    return lines;
}

}  // namespace

std::string render_svg(const Waveform& waveform, const Transaction& transaction) {
    const TimeAxis axis(waveform, transaction);
    const std::vector<double> ends = row_ends(transaction, axis);
    double widest = 0;
    for (std::size_t i = 0; i < ends.size(); ++i) {
        widest = std::max(widest, ends[i] - (i == 0 ? 0 : ends[i - 1]));
    }
    const double width = kLeftPx + std::max(widest, 360.0) + kRightPx;
    const double height = kHeaderPx + kRowPx * static_cast<double>(ends.size()) + kFooterPx;

    std::ostringstream svg;
    svg << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        << "<svg xmlns=\"http://www.w3.org/2000/svg\" "
           "xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\""
        << number(width) << "\" height=\"" << number(height) << "\" viewBox=\"0 0 " << number(width)
        << " " << number(height)
        << "\" font-family=\"DejaVu Sans, Verdana, sans-serif\" font-size=\"13\">\n"
        << "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n"
        << "<defs>\n<g id=\"wave\">\n"
        << wave(waveform, transaction, axis) << "</g>\n";
    for (std::size_t i = 0; i < ends.size(); ++i) {
        const double start = i == 0 ? 0 : ends[i - 1];
        svg << "<clipPath id=\"row" << i << "\"><rect x=\"" << number(start)
            << "\" y=\"0\" width=\"" << number(ends[i] - start) << "\" height=\"" << number(kRowPx)
            << "\"/></clipPath>\n";
    }
    svg << "</defs>\n"
        << text(kLeftPx, 24, "I2C transaction at " + seconds(transaction.start_ns),
                "font-size=\"15\" font-weight=\"bold\"")
        << text(kLeftPx, 46, transaction.text(), "font-family=\"DejaVu Sans Mono, monospace\"");
    for (std::size_t i = 0; i < ends.size(); ++i) {
        const double start = i == 0 ? 0 : ends[i - 1];
        const double top = kHeaderPx + kRowPx * static_cast<double>(i);
        svg << "<g transform=\"translate(0 " << number(top) << ")\">\n"
            << text(8, (kSclHigh + kSclLow) / 2 + 5, "SCL", "fill=\"#1f4e9e\" font-weight=\"bold\"")
            << text(8, (kSdaHigh + kSdaLow) / 2 + 5, "SDA", "fill=\"#202020\" font-weight=\"bold\"")
            << "<g transform=\"translate(" << number(kLeftPx - start)
            << " 0)\"><g clip-path=\"url(#row" << i << ")\"><use xlink:href=\"#wave\"/></g></g>\n"
            << "</g>\n";
    }
    const std::vector<std::string> notes = footer(axis);
    for (std::size_t i = 0; i < notes.size(); ++i) {
        svg << text(kLeftPx, height - kFooterPx + 14 + 16 * static_cast<double>(i), notes[i],
                    "font-size=\"12\" fill=\"#555\"");
    }
    svg << "</svg>\n";
    return svg.str();
}

}  // namespace vcd2svg
