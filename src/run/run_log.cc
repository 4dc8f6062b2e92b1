// The log file of a run: lines stamped with time and process id, held until the log is known,
// then appended one write each.

#include "run/run_log.h"

#include <cstdint>
#include <utility>

#include "common/errors.h"
#include "common/numbers.h"
#include "run/file_roles.h"
#include "writer/date_format.h"

namespace kestrune {
namespace {

// Carries a run's lines to its log file without letting a log failure stop the run. Record queues
// lines in held_ until Open or GoWithout settles whether there is a log; Open then writes the
// queue in order, and later lines go straight to the file. Each failure comes back as a warning
// text for the caller to show, and leaves state_ at kNone, where further lines are dropped.
constexpr std::string_view kTimeFormat = "%Y-%m-%d %H:%M:%S";

}  // namespace

std::string RunLog::Stamped(std::string_view line, std::string_view label) {
  std::string stamped = FormatDate(kTimeFormat, platform_.LocalTimeNow());
  stamped.append(" [")
      .append(DecimalText(static_cast<std::int64_t>(platform_.ProcessId())))
      .append("] ");
  // With process id 42 and label "x", the line "text" ends as "[42] (x) text" after the time; an
  // empty label leaves out the parentheses.
  if (!label.empty()) stamped.append("(").append(label).append(") ");
  stamped.append(line).append(SystemLineEnd());
  return stamped;
}

// An empty result means there is nothing to report, also when the line was dropped.
std::string RunLog::Record(std::string_view line, std::string_view label) {
  switch (state_) {
    case State::kHolding:
      held_.emplace_back(line, label);
      return "";
    case State::kOpen:
      return WriteLine(Stamped(line, label));
    case State::kNone:
      break;
  }
  return "";
}

std::string RunLog::Open(const std::string& name) {
  name_ = name;
  const std::vector<std::pair<std::string, std::string>> held = std::exchange(held_, {});
  // Set before the first early return, so that a refused link leaves the log off.
  state_ = State::kNone;
  FilePlace place;
  if (const int error = WalkTo(platform_, name, LastLink::kFollow, place); error != 0) {
    return GiveUp("Opening", error);
  }
  if (!place.foreignLink.empty()) {
    return " ? " + ForeignLinkText({FileRole::kLogFile, place.foreignLink, place.foreignOwner}) +
           "; the run goes on without a log.";
  }
  if (const int error = place.directory.Open(place.leaf, OpenMode::kAppend, file_); error != 0) {
    return GiveUp("Opening", error);
  }
  state_ = State::kOpen;
  // Held lines are stamped only now, so they show the time of opening.
  for (const auto& [line, label] : held) {
    if (std::string failure = WriteLine(Stamped(line, label)); !failure.empty()) return failure;
  }
  return "";
}

void RunLog::GoWithout() {
  held_.clear();
  state_ = State::kNone;
}

std::string RunLog::WriteLine(const std::string& stamped) {
  const int error = file_.Write(stamped.data(), stamped.size());
  return error == 0 ? "" : GiveUp("Writing", error);
}

std::string RunLog::GiveUp(const std::string& what, int error) {
  state_ = State::kNone;
  file_.Discard();
  return " ? " + what + " the log file " + name_ + " failed: " + ErrorWithNumber(platform_, error) +
         "; the run goes on without a log.";
}

}  // namespace kestrune
