// The program's exit statuses, each with what it means. One table gives the usage text its
// rows and the documentation test its facts, so that the program and its guides say the same.
#pragma once

#include <array>
#include <string_view>

namespace kestrune {

// The statuses a run, a check or a command line ends with, besides the error number of an
// I/O error stop and 128 + n for an interrupt by signal n.
enum class ExitStatus : int {
  kNormal = 0,
  // No configuration file, a command line that cannot be understood, a file in two roles, a
  // link of another user in the way of a file the run writes, or a check that found problems.
  kRefused = 1,
  kQueryFileMissing = 2,
  kTemplateMissing = 3,
  // The processor's busy flag was still there at the last look.
  kProcessorBusy = 4,
};

// How long a run waits for the processor's busy flag: how often it looks, a minute apart, and
// whether the last look that finds the flag is followed by a pause too before the run gives
// up. Without --wait a run looks six times and pauses after each look, the sixth included
// (about six minutes); --wait N looks N + 1 times, at once and after each pause, and gives up
// at the last look (--wait 0: one look, no pause).
struct BusyWait {
  unsigned looks = 6;
  bool pauseAfterLastLook = true;
  bool operator==(const BusyWait&) const = default;
};
inline constexpr BusyWait kDefaultBusyWait{};
inline constexpr unsigned kMaxWaitMinutes = 1440;
inline constexpr unsigned kBusyFlagPauseMilliseconds = 60000;

// The wait of --wait MINUTES.
constexpr BusyWait WaitOfMinutes(unsigned minutes) { return {minutes + 1, false}; }
// How many pauses a wait makes when the flag stays.
constexpr unsigned PausesOf(BusyWait wait) {
  return wait.pauseAfterLastLook ? wait.looks : wait.looks - 1;
}

// One row of the exit-status table: the status as documents write it, and what it means.
struct ExitStatusRow {
  std::string_view status;
  std::string_view meaning;
};

inline constexpr std::array<ExitStatusRow, 7> kExitStatusRows = {{
    {"0", "normal end; --check found no problem (notes alone are none)"},
    {"1",
     "no configuration file, a wrong command line, a file in two roles, a link of another "
     "user in the way, a character set that cannot be converted, or --check found problems"},
    {"2", "query file not found"},
    {"3", "template file not found while there is an area to write"},
    {"4", "the processor's busy flag was still there at the last look (--wait)"},
    {"128+n", "interrupted by signal n (130 Ctrl-C, 143 a stop, 129 a hang-up)"},
    {"other", "a file operation failed; the status is the system's error number"},
}};

inline constexpr int StatusNumber(ExitStatus status) { return static_cast<int>(status); }

}  // namespace kestrune
