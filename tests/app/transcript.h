// The clock test program's output as it must be, built the way the program prints it (lines
// end "\n" here): shared by the end-to-end tests on Linux (tests/app) and under Wine
// (tests/windows).
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

inline constexpr std::string_view kPrompt = "Hit any key ";
inline constexpr std::string_view kFirstTimeLine = "3 13:59:30\n";  // the time the program loads

// The table cells for word addresses first to end - 1: the pattern byte 255 - a as two
// lower-case hex digits and a blank, a line end after each row of 16.
inline std::string ram_cells(int first, int end) {
    constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    for (int a = first; a < end; ++a) {
        const int value = 255 - a;
        text += {kDigits[value / 16], kDigits[value % 16], ' '};
        if (a % 16 == 15) text += '\n';
    }
    return text;
}

inline constexpr int kFirstRamWord = 0x10;
inline constexpr int kRamEnd = 0x100;

inline const std::string kStarted = "Initialisation : 0\nEcriture : 0\n";
inline const std::string kFullTable = ram_cells(kFirstRamWord, kRamEnd);
inline const std::string kTablesAndPrompt =
    "Ecriture\n" + kFullTable + "\nLecture\n" + kFullTable + std::string(kPrompt);

// A run's output: `head`, then, when more_time_lines, any number of time lines, then `tail`.
struct Transcript {
    std::string head;
    bool more_time_lines;
    std::string tail;
};

// The time of week in seconds when `line` is a time line as the program prints it
// ("%1d %.2d:%.2d:%.2d\n" with a weekday, hours, minutes and seconds in range).
inline std::optional<int> time_line_seconds(std::string_view line) {
    int weekday = 0, hours = 0, minutes = 0, seconds = 0;
    const std::string text(line);
    if (std::sscanf(text.c_str(), "%d %d:%d:%d", &weekday, &hours, &minutes, &seconds) != 4 ||
        weekday < 0 || weekday > 6 || hours < 0 || hours > 23 || minutes < 0 || minutes > 59 ||
        seconds < 0 || seconds > 59) {
        return std::nullopt;
    }
    char canonical[32];
    std::snprintf(canonical, sizeof canonical, "%d %02d:%02d:%02d\n", weekday, hours, minutes,
                  seconds);
    if (text != canonical) return std::nullopt;
    return ((weekday * 24 + hours) * 60 + minutes) * 60 + seconds;
}

// Compares the whole output with the transcript. The time lines after the head are taken as
// they come (the display runs until the key arrives), each a valid time, none earlier than
// the one before it.
inline void expect_transcript(const std::string& output, const Transcript& expected) {
    std::string time_lines;
    if (expected.more_time_lines && output.starts_with(expected.head)) {
        int previous = time_line_seconds(kFirstTimeLine).value();
        std::size_t end = 0;
        for (std::size_t at = expected.head.size();
             (end = output.find('\n', at)) != std::string::npos; at = end + 1) {
            const std::string_view line(output.data() + at, end + 1 - at);
            const std::optional<int> seconds = time_line_seconds(line);
            if (!seconds) break;  // the first line that is not a time line begins the tail
            EXPECT_GE(*seconds, previous) << "the clock went back at " << line;
            previous = *seconds;
            time_lines += line;
        }
    }
    EXPECT_EQ(output, expected.head + time_lines + expected.tail);
}

// Input that is not a terminal: its end, or a byte, counts as a key press, so the display
// ends after its first line and the final wait at once.
inline const Transcript kEndOfInputRun{kStarted + std::string(kFirstTimeLine), false,
                                       kTablesAndPrompt};
