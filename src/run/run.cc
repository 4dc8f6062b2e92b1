// What the command line asks for, the run sequence in its two modes, the fatal exit and the
// run-time I/O error stop. The sequence holds the run's records and hands each step what it
// reads; every progress line of a run is written here, before the work of its step begins, so
// that the last line tells which step was running when a run stopped.

#include "run/run.h"

#include <cstdint>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "common/errors.h"
#include "common/identification.h"
#include "common/numbers.h"
#include "common/text_file.h"
#include "config/config_reader.h"
#include "model/area_order.h"
#include "query/area_selection.h"
#include "query/line_store.h"
#include "query/query_reader.h"
#include "query/query_rewrite.h"
#include "run/busy_flag.h"
#include "run/check.h"
#include "run/command_line.h"
#include "run/file_roles.h"
#include "run/run_console.h"
#include "writer/announce_writer.h"
#include "writer/date_format.h"

namespace kestrune {
namespace {

constexpr char kClosingLine[] = "Kestrune end its not easy work.";
// A command line that cannot be understood ends like a missing configuration file.
constexpr int kUsageErrorStatus = 1;
constexpr int kProblemsFoundStatus = 1;
// How the standard output is named where a file name would stand.
constexpr char kStandardOutputText[] = "standard output";

std::string StartUpLine(const Platform& platform) {
  return IdentificationLine() + std::string(platform.VersionSuffix());
}

// The defaults, then the configuration file; a file that cannot be opened ends the run.
Settings ReadSettings(Platform& platform, const std::string& configurationName) {
  TextReader file(platform);
  if (file.Open(configurationName) != 0) throw FatalEnd{" ! Config not found.", 1};
  Settings settings = ReadConfiguration(file, platform);
  file.Close();
  return settings;
}

// The settings as the run uses them: a preview told to write its announcement to a file
// writes it there instead of OUTFILENAME, so that every later step sees that file in the
// announcement's place.
Settings SettingsForRun(Settings settings, const RunRequest& request) {
  if (request.mode == RunMode::kPreview && !request.previewOutput.empty() &&
      request.previewOutput != kStandardOutputName) {
    settings.outputFileName = request.previewOutput;
  }
  return settings;
}

// Ends the run before any file is created, changed or deleted when a file that the run
// writes is also another file of the run.
void RequireOneRolePerFile(Platform& platform, const Settings& settings,
                           const std::string& configurationName) {
  const std::vector<FileRoleCollision> collisions =
      FindFileRoleCollisions(platform, settings, configurationName);
  if (!collisions.empty()) throw FatalEnd{FileRoleCollisionMessage(collisions.front()), 1};
}

// The announcement's three sections, into `out` (open). The clock is read once, so that
// every "@D" of the announcement writes the same moment.
void WriteAnnouncement(Platform& platform, const Settings& settings, const AreaTable& areas,
                       const LineStore& store, const RunTotals& totals, TextWriter& out) {
  const std::string dateText = FormatDate(settings.dateFormat, platform.LocalTimeNow());
  platform.WriteConsoleLine(" - Writing header.");
  WriteHeader(platform, settings, totals, dateText, out);
  platform.WriteConsoleLine(" - Writing announce.");
  WriteBody(platform, settings, areas, store, dateText, out);
  platform.WriteConsoleLine(" - Writing footer.");
  WriteFooter(platform, settings, totals, dateText, out);
}

// The end of a run: the completion flag when a file of a new area was filed, the
// announcement closed (and deleted when it announces nothing and is not wanted empty), the
// busy flag given back.
void Finish(Platform& platform, const Settings& settings, const RunTotals& totals,
            const std::string& busyFlag, TextWriter& out) {
  if (totals.newAreaSeen && !settings.completionFlagName.empty()) {
    platform.WriteConsoleLine(" - Creating flag.");
    CreateCompletionFlag(platform, settings.completionFlagName);
  }
  out.Close();
  if (totals.areaCount == 0 && !settings.writeEmptyAnnounces) {
    CheckIo(platform.Delete(settings.outputFileName), "deleting", settings.outputFileName);
  }
  ReleaseBusyFlag(platform, busyFlag);
  platform.WriteConsoleLine(kClosingLine);
}

// A normal run's second half: the announcement, made durable before the query file is
// marked, so that no file is marked whose announcement did not reach the disk; then the
// marks and the end of the run.
void AnnounceAndMark(Platform& platform, const Settings& settings, const AreaTable& areas,
                     const QueryScan& scan, const RunTotals& totals, const std::string& busyFlag) {
  TextWriter out(platform);
  out.CreateGuarded(settings.outputFileName);
  WriteAnnouncement(platform, settings, areas, scan.lineStore, totals, out);
  out.Sync();
  platform.WriteConsoleLine(" - Updating .que file.");
  MarkQueryFile(platform, settings.sourceFileName, scan);
  Finish(platform, settings, totals, busyFlag, out);
}

// A preview's second half. The query file has been read, so the busy flag goes back before
// anything is written: a preview read slowly through a pipe never holds up the processor,
// and a preview that stops leaves no flag behind. Then the announcement is written where the
// command line says, and nothing else is created, marked or deleted.
void Preview(Platform& platform, const Settings& settings, const RunRequest& request,
             const AreaTable& areas, const LineStore& store, const RunTotals& totals,
             std::string& busyFlag) {
  ReleaseBusyFlag(platform, busyFlag);
  busyFlag.clear();  // no longer this run's: a fatal end must not delete it
  TextWriter out(platform);
  if (request.previewOutput == kStandardOutputName) {
    FileHandle output = 0;
    CheckIo(platform.OpenStandardOutput(output), "opening", kStandardOutputText);
    out.Adopt(output, kStandardOutputText);
  } else {
    out.CreateGuarded(settings.outputFileName);
  }
  WriteAnnouncement(platform, settings, areas, store, totals, out);
  out.Close();
  platform.WriteConsoleLine(" - Preview: nothing marked.");
  platform.WriteConsoleLine(kClosingLine);
}

// Every step of a run in its fixed order; the mode decides only what follows the reading of
// the query file. `busyFlag` is set to the busy flag's name as soon as the run is about to
// take it, so that a fatal end can remove it.
void RunSequence(Platform& platform, const RunRequest& request, std::string& busyFlag) {
  platform.WriteConsoleLine(StartUpLine(platform));
  const Settings settings =
      SettingsForRun(ReadSettings(platform, request.configurationName), request);
  RequireOneRolePerFile(platform, settings, request.configurationName);
  const std::string& queryName = settings.sourceFileName;

  platform.WriteConsoleLine(" - Working with query file " + queryName);
  busyFlag = BusyFlagName(queryName);
  TakeBusyFlag(platform, busyFlag);
  // The one read of the query file collects the due lines, keeps the filed lines for their
  // descriptions and notes the marks.
  platform.WriteConsoleLine(" - Reading .que file.");
  QueryScan scan = ReadQueryFile(platform, queryName, settings.showNewArea,
                                 AreaSelection{settings.announceAreas, settings.skipAreas});
  for (const LeftOutLines& left : scan.leftOut) platform.WriteConsoleLine(NoRoomWarning(left));
  platform.WriteConsoleLine(" - Sorting areas.");
  const AreaTable areas =
      OrderAreas(std::move(scan.areaTable), settings.sortMethod, settings.sortReversed);
  const RunTotals totals = CountRunTotals(areas, scan.newAreaSeen);
  platform.WriteConsoleLine(" - Compiling .que file into memory.");

  switch (request.mode) {
    case RunMode::kNormal:
      AnnounceAndMark(platform, settings, areas, scan, totals, busyFlag);
      break;
    case RunMode::kPreview:
      Preview(platform, settings, request, areas, scan.lineStore, totals, busyFlag);
      break;
  }
}

// What a check found, one line each; the status tells whether there was a problem (notes
// alone leave it at 0).
int ReportFindings(Platform& console, const std::vector<Finding>& findings) {
  bool problem = false;
  for (const Finding& finding : findings) {
    console.WriteConsoleLine(FindingLine(finding));
    problem = problem || !finding.note;
  }
  return problem ? kProblemsFoundStatus : 0;
}

int ReportUsageError(Platform& console, const std::string& error) {
  console.WriteErrorLine("kestrune: " + error);
  console.WriteErrorLine("Try \"kestrune --help\" for the options.");
  return kUsageErrorStatus;
}

// Does what the command line asks for and gives the exit status of an end without a fatal
// condition or an I/O error stop.
int Perform(RunConsole& console, const CommandLine& command, std::string& busyFlag) {
  switch (command.action) {
    case CommandAction::kUsageError:
      return ReportUsageError(console, command.error);
    case CommandAction::kHelp:
      for (const std::string& line : UsageText()) console.WriteConsoleLine(line);
      return 0;
    case CommandAction::kVersion:
      console.WriteConsoleLine(StartUpLine(console));
      return 0;
    case CommandAction::kCheck:
      return ReportFindings(console,
                            CheckConfigurationFiles(console, command.run.configurationName));
    case CommandAction::kRun:
      RunSequence(console, command.run, busyFlag);
      return 0;
  }
  return kUsageErrorStatus;
}

// Quiet and the log on standard error concern runs; the usage text, the version and the
// problems of a check are the answer itself and go to standard output in full.
ConsoleMode ConsoleModeFor(const CommandLine& command) {
  if (command.action != CommandAction::kRun) return {};
  const RunRequest& run = command.run;
  return {run.quiet, run.mode == RunMode::kPreview && run.previewOutput == kStandardOutputName};
}

// The fatal exit: removes the busy flag (a failure is ignored), writes the message and the
// errorlevel line, and gives the status. Both lines are shown in a quiet run too.
int FatalExit(RunConsole& console, const std::string& busyFlag, const FatalEnd& end) {
  if (!busyFlag.empty()) {
    InterruptsHeld held(console);
    console.KeepOnInterrupt(busyFlag);
    console.Delete(busyFlag);
  }
  console.WriteFatalLine(end.message);
  console.WriteFatalLine("Exiting with errorlevel " + DecimalText(end.status));
  return end.status;
}

// The run-time I/O error stop: one line on standard error, nothing cleaned up. An error
// number beyond what an exit status carries ends with 255.
int IoErrorExit(Platform& platform, const IoErrorStop& stop) {
  std::string line =
      "Run-time error " + DecimalText(stop.error) + ": " + ErrorDescription(platform, stop.error);
  std::string what = stop.operation;
  if (!stop.fileName.empty()) what += (what.empty() ? "" : " ") + stop.fileName;
  if (!what.empty()) line += " (" + what + ")";
  platform.WriteErrorLine(line);
  return stop.error >= 1 && stop.error <= 255 ? stop.error : 255;
}

}  // namespace

int RunKestrune(Platform& platform, const std::vector<std::string>& arguments) {
  const CommandLine command = ParseCommandLine(arguments);
  RunConsole console(platform, ConsoleModeFor(command));
  std::string busyFlag;
  try {
    return Perform(console, command, busyFlag);
  } catch (const FatalEnd& end) {
    return FatalExit(console, busyFlag, end);
  } catch (const IoErrorStop& stop) {
    return IoErrorExit(console, stop);
  } catch (const std::bad_alloc&) {
    return IoErrorExit(console, IoErrorStop{kOutOfMemoryError, "allocating memory", ""});
  }
}

}  // namespace kestrune
