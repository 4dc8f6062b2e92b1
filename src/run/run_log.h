// The run's log file (LOGFILE, or --log, which wins): every line of a run, progress included
// whatever --quiet says, appended with the local time and the process id in front, so that a
// log that several runs and configurations share can be read back run by run.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/console.h"
#include "platform/platform.h"

namespace kestrune {

// The log of one run. Each line goes to the file as "2027-01-04 15:02:03 [4711] " and the
// line as the console shows it, masked; the start-up line has the configuration's name in
// parentheses before it ("[4711] (kestrune.cfg) Kestrune ..."). The file is opened once per
// run, for appending (never emptied, so that a log rotated by moving it and making a new one
// takes the next run's lines), and each line is one write of the whole line with its line
// end, so that lines of runs that share the log never mix. A log never stops a run: a
// failure to open or to write it is one warning, and the run goes on without it. The file is
// closed when the RunLog goes, after the run's last line, and a failed close is not
// reported: every line has been handed to the system by a write of its own, none is held
// back for the close to write.
//
// Until the run knows its log (the configuration names it, or a refusal ends the run
// before), the lines are held; Open writes them first, stamped with the time of the opening
// (only the reading of the configuration comes between), and a run without a log drops them
// (GoWithout) without reading the clock for them.
class RunLog final : public ConsoleLog {
 public:
  explicit RunLog(Platform& platform) : platform_(platform) {}

  std::string Record(std::string_view line, std::string_view label) override;

  // Opens `name` for appending, reached by a walk of its directories: a regular file, made
  // when there is none, or a device or FIFO as it stands (one without a reader fails at
  // once); a name that passes through another user's link is not written through. Writes
  // the lines held so far. Returns the warning to show when the log cannot be opened or
  // written (it then records nothing), or empty.
  std::string Open(const std::string& name);
  // The run has no log: the lines held are dropped, and nothing more is recorded.
  void GoWithout();

 private:
  enum class State { kHolding, kOpen, kNone };

  // The line as the file takes it: time, process id, label, line and line end.
  std::string Stamped(std::string_view line, std::string_view label);
  // Writes one stamped line; returns the warning of a failure, after which the log is gone.
  std::string WriteLine(const std::string& stamped);
  // Gives the log up: "<what> the log file <name> failed: <error>; the run goes on without
  // it."
  std::string GiveUp(const std::string& what, int error);

  Platform& platform_;
  State state_ = State::kHolding;
  // The lines and labels given while the log is not known.
  std::vector<std::pair<std::string, std::string>> held_;
  std::string name_;
  File file_;
};

}  // namespace kestrune
