// The transactions a driver operation gives when the device stops acknowledging part way,
// derived from the transactions of a clean run, for tests of the not-acknowledged path.
#pragma once

#include <cstddef>
#include <sstream>
#include <string>

#include "call_log.h"

// What a token of a transaction line is: a START, repeated START or STOP; a byte the master
// sent (an address byte, or a data byte of a write); or a byte a device sent (after a read
// address).
enum class TokenKind { Condition, MasterByte, DeviceByte };

// Calls visit(token, kind, address) for each token of a transaction line in order ("S",
// "A0+", "Sr", ..., "P"; `address` for the byte right after a START), until visit returns
// false. Returns false when a visit stopped the walk.
template <typename Visit>
bool walk_transaction(const std::string& line, Visit visit) {
    std::istringstream tokens(line);
    std::string token;
    bool device_sending = false;
    bool after_start = false;
    while (tokens >> token) {
        const bool is_byte = token.size() == 3 && (token[2] == '+' || token[2] == '-');
        if (!is_byte) {
            device_sending = false;
            after_start = token == "S" || token == "Sr";
            if (!visit(token, TokenKind::Condition, false)) return false;
            continue;
        }
        const bool address = after_start && !device_sending;
        after_start = false;
        const TokenKind kind = device_sending ? TokenKind::DeviceByte : TokenKind::MasterByte;
        if (address && (std::stoi(token.substr(0, 2), nullptr, 16) & 1) != 0) {
            device_sending = true;
        }
        if (!visit(token, kind, address)) return false;
    }
    return true;
}

// The transactions a clean run gives, cut where the device stops acknowledging: the bytes
// the master sends are counted; the (n+1)th is marked '-' and followed by the stop; nothing
// after it goes out. Bytes the device sends (after a read address) are not counted.
inline Lines cut_after_acknowledged(const Lines& clean, int n) {
    Lines cut;
    int acknowledged = 0;
    for (const std::string& line : clean) {
        std::string out;
        const bool whole =
            walk_transaction(line, [&](const std::string& token, TokenKind kind, bool) {
                if (kind == TokenKind::MasterByte && acknowledged++ == n) {
                    out += " " + token.substr(0, 2) + "- P";
                    return false;
                }
                out += (out.empty() ? "" : " ") + token;
                return true;
            });
        cut.push_back(out);
        if (!whole) return cut;
    }
    return cut;
}

// The transactions a clean run gives when the devices stop acknowledging at its (k+1)th
// acknowledged byte (a '+' the master sent; k from 0) but the master goes on sending, as a
// whole transaction sent ahead does, up to the end of transaction `through`, as a decoder
// on the wires reads them: that byte and every byte the master sends after it are marked
// '-' (no device takes them), every byte a device would have sent reads FF (nobody drives
// SDA) with the master's answer as before, the STARTs and STOPs stay; the transactions after
// `through` are left out. `through` must not come before the transaction of the (k+1)th
// acknowledged byte.
inline Lines refused_from(const Lines& clean, std::size_t k, std::size_t through) {
    Lines out;
    std::size_t acknowledged = 0;
    bool refusing = false;
    for (std::size_t t = 0; t < clean.size() && t <= through; ++t) {
        std::string line;
        walk_transaction(clean[t], [&](const std::string& token, TokenKind kind, bool) {
            const bool acked = kind == TokenKind::MasterByte && token[2] == '+';
            const bool refused = acked && !refusing && acknowledged++ == k;
            refusing = refusing || refused;
            std::string kept = token;
            if (refusing && kind != TokenKind::Condition) {
                kept = kind == TokenKind::DeviceByte ? "FF" + token.substr(2)
                                                     : token.substr(0, 2) + "-";
            }
            line += (line.empty() ? "" : " ") + kept;
            return true;
        });
        out.push_back(line);
    }
    return out;
}

// The transactions with every byte a device sent shown as "??": what the master sent and
// how it was answered, for runs that read values which follow simulated time.
inline Lines without_device_bytes(const Lines& transactions) {
    Lines out;
    for (const std::string& t : transactions) {
        std::string line;
        walk_transaction(t, [&](const std::string& token, TokenKind kind, bool) {
            line += (line.empty() ? "" : " ") +
                    (kind == TokenKind::DeviceByte ? "??" + token.substr(2) : token);
            return true;
        });
        out.push_back(line);
    }
    return out;
}
