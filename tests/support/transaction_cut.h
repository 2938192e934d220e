// The transactions a driver operation gives when the device stops acknowledging part way,
// derived from the transactions of a clean run, for tests of the not-acknowledged path.
#pragma once

#include <sstream>
#include <string>

#include "call_log.h"

// The transactions a clean run gives, cut where the device stops acknowledging: the bytes
// the master sends are counted; the (n+1)th is marked '-' and followed by the stop; nothing
// after it goes out. Bytes the device sends (after a read address) are not counted.
inline Lines cut_after_acknowledged(const Lines& clean, int n) {
    Lines cut;
    int acknowledged = 0;
    for (const std::string& line : clean) {
        std::istringstream tokens(line);
        std::string token, out;
        bool device_sending = false;
        while (tokens >> token) {
            const bool is_byte = token.size() == 3 && (token[2] == '+' || token[2] == '-');
            if (token == "S" || token == "Sr") device_sending = false;
            if (is_byte && !device_sending) {
                const bool read_address = (std::stoi(token.substr(0, 2), nullptr, 16) & 1) != 0;
                const bool first_after_start = out.ends_with("S") || out.ends_with("Sr");
                if (acknowledged == n) {
                    cut.push_back(out + " " + token.substr(0, 2) + "- P");
                    return cut;
                }
                ++acknowledged;
                if (first_after_start && read_address) device_sending = true;
            }
            out += (out.empty() ? "" : " ") + token;
        }
        cut.push_back(out);
    }
    return cut;
}
