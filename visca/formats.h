// The output formats the panel can set, one row each: everything the
// command, the refresh and the output format page know about a format.
// Adding a format is a row here and its button on the form's page.
#pragma once

#include <array>
#include <cstddef>

namespace kdx {

struct OutputFormat {
    int code;            // the record's outputformat and the value of the format packet
    const char* button;  // object name of its button on the output format page
    int page;            // page of the output format stack the button is on (0: the first)
    const char* text;    // what BtCamOutput2 shows while it is chosen
    bool fiftyHertz;     // the shutter speaks the 50 Hz texts
};

// A resolution button of the first page opens the page of its frame rates.
struct Resolution {
    const char* button;  // object name
    int page;            // page of the output format stack it opens
};

// clang-format off
inline constexpr std::array<OutputFormat, 19> kOutputFormats = {{
    // code  button        page  text                  50 Hz
    { 1,    "Bt1080i59",  1,    "1080i - 59.94 FPS",  false},
    { 2,    "Bt1080i60",  1,    "1080i - 60 FPS",     false},
    { 4,    "Bt1080i50",  1,    "1080i - 50 FPS",     true },
    { 6,    "Bt1080p29",  2,    "1080p - 29.97 FPS",  false},
    { 7,    "Bt1080p30",  2,    "1080p - 30 FPS",     false},
    { 8,    "Bt1080p25",  2,    "1080p - 25 FPS",     true },
    { 9,    "Bt720p59",   4,    "720p - 59.94 FPS",   false},
    {10,    "Bt720p60",   4,    "720p - 60 FPS",      false},
    {12,    "Bt720p50",   4,    "720p - 50 FPS",      true },
    {14,    "Bt720p29",   4,    "720p - 29.97 FPS",   false},
    {15,    "Bt720p30",   4,    "720p - 30 FPS",      false},
    {17,    "Bt720p25",   4,    "720p - 25 FPS",      true },
    {19,    "Bt1080p59",  2,    "1080p - 59.94 FPS",  false},
    {20,    "Bt1080p50",  2,    "1080p - 50 FPS",     true },
    {21,    "Bt1080p60",  2,    "1080p - 60 FPS",     false},
    {27,    "BtNTSC",     0,    "480p - 59.94 FPS",   false},
    {28,    "BtPAL",      0,    "579p - 30 FPS",      false},
    {29,    "BtUHD29",    3,    "2160p - 29.97 FPS",  false},
    {30,    "BtUHD25",    3,    "2160p - 25 FPS",     true },
}};

inline constexpr std::array<Resolution, 4> kResolutions = {{
    {"Bt1080i", 1},
    {"Bt1080p", 2},
    {"BtUHD",   3},
    {"Bt720p",  4},
}};
// clang-format on

// The row of a format code; nullptr when no format has it.
const OutputFormat* outputFormat(int code);
// A 50 Hz format; false for a code no format has.
bool fiftyHertz(int code);
// The model offers at least one format on that page.
bool offersPage(int model, int page);

}  // namespace kdx
