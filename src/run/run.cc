// What the command line asks for, the run sequence in its modes, the fatal exit and the
// run-time I/O error stop. The sequence holds the run's records and hands each step what it
// reads; the progress line of each step is written here, before the work of its step begins,
// so that the last line tells which step was running when a run stopped.

#include "run/run.h"

#include <algorithm>
#include <cstdint>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/errors.h"
#include "common/identification.h"
#include "common/numbers.h"
#include "common/replacement_file.h"
#include "common/text.h"
#include "common/text_file.h"
#include "config/config_reader.h"
#include "model/area_order.h"
#include "platform/console.h"
#include "query/area_selection.h"
#include "query/line_store.h"
#include "query/query_reader.h"
#include "query/query_rewrite.h"
#include "run/busy_flag.h"
#include "run/check.h"
#include "run/command_line.h"
#include "run/due_list.h"
#include "run/file_roles.h"
#include "writer/announce_writer.h"
#include "writer/date_format.h"

namespace kestrune {
namespace {

constexpr char kClosingLine[] = "Kestrune end its not easy work.";
// A command line that cannot be understood ends like a missing configuration file, and so
// does a check that found problems.
constexpr int kUsageErrorStatus = StatusNumber(ExitStatus::kRefused);
constexpr int kProblemsFoundStatus = StatusNumber(ExitStatus::kRefused);
// How the standard output is named where a file name would stand.
constexpr char kStandardOutputText[] = "standard output";

std::string StartUpLine(const Platform& platform) {
  return IdentificationLine() + std::string(platform.VersionSuffix());
}

// The defaults, then the configuration file, whose warnings are shown; a file that cannot be
// opened, or is no regular file (a pipe, a device, a directory: nothing waits for a writer),
// ends the run.
Settings ReadSettings(Platform& platform, Console& console, const std::string& configurationName) {
  TextReader file(platform);
  if (file.OpenRegular(configurationName) != 0)
    throw FatalEnd{" ! Config not found.", ExitStatus::kRefused};
  ConfigurationRead read = ReadConfiguration(file);
  for (const std::string& warning : read.warnings) console.Warning(warning);
  if (read.stop) throw *read.stop;
  file.Close();
  return std::move(read.settings);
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
  if (!collisions.empty())
    throw FatalEnd{FileRoleCollisionMessage(collisions.front()), ExitStatus::kRefused};
}

// Ends the run before any file is created, changed or deleted when a file that the run
// writes would be written through another user's link.
void RequireOwnLinks(Platform& platform, const Settings& settings) {
  const std::vector<ForeignLink> links = FindForeignLinks(platform, settings);
  if (!links.empty()) throw FatalEnd{ForeignLinkMessage(links.front()), ExitStatus::kRefused};
}

// The same rule again right before a file of `role` is written, on the links just followed:
// another user may plant a link while the run waits for the processor's flag.
void RefuseForeignLink(FileRole role, const LinkTrail& trail) {
  if (trail.foreignLink.empty()) return;
  throw FatalEnd{ForeignLinkMessage({role, trail.foreignLink, trail.foreignOwner}),
                 ExitStatus::kRefused};
}

// What the announcement is written from, and what the run's closing summary counts.
struct AnnouncementInput {
  const Settings& settings;
  AnnouncedAreas areas;  // the table ordered
  const RunTotals& totals;
  std::uint64_t linesWithoutRoom = 0;  // the due lines left for a later run
};

// A warning a section returned, if any.
void ShowWarning(Console& console, const std::string& warning) {
  if (!warning.empty()) console.Warning(warning);
}

// The announcement's three sections, into `out` (open). The clock is read once, so that
// every "@D" of the announcement writes the same moment.
void WriteAnnouncement(Platform& platform, Console& console, const AnnouncementInput& input,
                       TextWriter& out) {
  const Settings& settings = input.settings;
  const std::string dateText = FormatDate(settings.dateFormat, platform.LocalTimeNow());
  console.Progress(" - Writing header.");
  ShowWarning(console, WriteHeader(platform, settings, input.totals, dateText, out));
  console.Progress(" - Writing announce.");
  WriteBody(platform, settings, input.areas, dateText, out);
  console.Progress(" - Writing footer.");
  ShowWarning(console, WriteFooter(platform, settings, input.totals, dateText, out));
}

// What the announcement file becomes at the end of its writing.
enum class Announcement { kPutInPlace, kDeleted };

// The announcement file OUTFILENAME, whole or not at all: written under a name of its own
// beside the file that OUTFILENAME reaches (a link stays a link) and renamed into place only
// once it is complete and on disk, so that a run that stops, is interrupted or ends with
// status 3 leaves the previous announcement exactly as it was. kDeleted (nothing announced,
// no empty announcement wanted) still writes the sections, for their lines and warnings,
// then gives the new file up and deletes OUTFILENAME itself, which need not exist.
void WriteAnnouncementFile(Platform& platform, Console& console, const AnnouncementInput& input,
                           Announcement outcome) {
  const std::string& name = input.settings.outputFileName;
  LinkTrail trail;
  CheckIo(platform.FollowLinks(name, trail), "following the links of", name);
  RefuseForeignLink(FileRole::kAnnouncement, trail);
  ReplacementFile announcement(platform, trail.reached);
  WriteAnnouncement(platform, console, input, announcement.out());
  if (outcome == Announcement::kPutInPlace) {
    announcement.PutInPlace();
    return;
  }
  announcement.Remove();
  if (const int error = platform.Delete(name); !platform.IsNotFound(error)) {
    CheckIo(error, "deleting", name);
  }
  CheckIo(platform.SyncDirectoryOf(name), "syncing the directory of", name);
}

// The due lines that found no room in the table, which a later run announces.
std::uint64_t LinesWithoutRoom(const QueryScan& scan) {
  std::uint64_t lines = 0;
  for (const LeftOutLines& left : scan.leftOut) lines += left.lines;
  return lines;
}

// " - Announced 6 files in 3 areas (2123456 bytes)." and, when due lines found no room,
// "; 4 due lines left for a later run" before the full stop. The figures are the footer's.
std::string SummaryLine(const RunTotals& totals, std::uint64_t linesWithoutRoom) {
  std::string line =
      " - Announced " + CountText(totals.totalFiles, "file") + " in " +
      CountText(totals.areaCount, "area") + " (" +
      CountText(static_cast<std::uint64_t>(std::max<std::int64_t>(0, totals.totalBytes)), "byte") +
      ")";
  if (linesWithoutRoom > 0) {
    line += "; " + CountText(linesWithoutRoom, "due line") + " left for a later run";
  }
  return line + ".";
}

// " ? Deleting qiv.bsy failed after the marks were written: <error> (error 5)."
std::string LateFailureLine(const Platform& platform, const LateFailure& failure) {
  std::string what = failure.operation + " " + failure.fileName;
  what[0] = UpperCaseLetter(what[0]);
  return " ? " + what +
         " failed after the marks were written: " + ErrorDescription(platform, failure.error) +
         " (error " + DecimalText(failure.error) + ").";
}

// The end of a run whose marks are written and synced: the work is done, so what is left
// (giving the busy flag back, and what the marking could not finish) can no longer fail the
// run. Each failure is one warning on standard error, where a scheduler's mail shows it, and
// the run still ends with status 0, so that a job that posts the announcement on status 0
// never withholds one whose files are marked.
void Finish(Platform& platform, Console& console, std::vector<LateFailure> late,
            const std::string& summary, std::string& busyFlag) {
  const std::string flag = std::exchange(busyFlag, {});
  if (const int error = ReleaseBusyFlag(platform, flag); error != 0) {
    late.push_back({error, "deleting", flag});
  }
  for (const LateFailure& failure : late) {
    console.ErrorReport(LateFailureLine(platform, failure));
  }
  console.Progress(summary);
  console.Progress(kClosingLine);
}

// A normal run's second half: the announcement and the completion flag in place and on disk
// before the query file is marked, so that no file is marked whose announcement was lost;
// then the marks and the end of the run.
void AnnounceAndMark(Platform& platform, Console& console, const AnnouncementInput& input,
                     const QueryScan& scan, std::string& busyFlag) {
  const Settings& settings = input.settings;
  const bool keep = input.totals.areaCount != 0 || settings.writeEmptyAnnounces;
  WriteAnnouncementFile(platform, console, input,
                        keep ? Announcement::kPutInPlace : Announcement::kDeleted);
  if (input.totals.newAreaSeen && !settings.completionFlagName.empty()) {
    console.Progress(" - Creating flag.");
    // Links that cannot be followed are left to the create, whose failure is a warning.
    LinkTrail trail;
    if (platform.FollowLinks(settings.completionFlagName, trail) == 0) {
      RefuseForeignLink(FileRole::kCompletionFlag, trail);
    }
    CreateCompletionFlag(platform, console, settings.completionFlagName);
  }
  console.Progress(" - Updating .que file.");
  std::vector<LateFailure> late =
      MarkQueryFile(platform, settings.sourceFileName, FileAsRead(scan), scan.marks);
  Finish(platform, console, std::move(late), SummaryLine(input.totals, input.linesWithoutRoom),
         busyFlag);
}

// Hands `write` the standard output as a text file, and closes it once written.
template <typename Write>
void WriteToStandardOutput(Platform& platform, Write write) {
  TextWriter out(platform);
  FileHandle output = 0;
  CheckIo(platform.OpenStandardOutput(output), "opening", kStandardOutputText);
  out.Adopt(output, kStandardOutputText);
  write(out);
  out.Close();
}

// A preview's second half. The query file has been read, so the busy flag goes back before
// anything is written: a preview read slowly through a pipe never holds up the processor.
// Then the announcement is written where the command line says (to a file whole or not at
// all, as a run writes it), and nothing else is created, marked or deleted.
void Preview(Platform& platform, Console& console, const AnnouncementInput& input,
             const std::string& previewOutput, std::string& busyFlag) {
  // No longer this run's, whatever becomes of the deletion: no end may delete it again.
  const std::string flag = std::exchange(busyFlag, {});
  CheckIo(ReleaseBusyFlag(platform, flag), "deleting", flag);
  if (previewOutput == kStandardOutputName) {
    WriteToStandardOutput(
        platform, [&](TextWriter& out) { WriteAnnouncement(platform, console, input, out); });
  } else {
    WriteAnnouncementFile(platform, console, input, Announcement::kPutInPlace);
  }
  console.Progress(" - Preview: nothing marked.");
  console.Progress(SummaryLine(input.totals, input.linesWithoutRoom));
  console.Progress(kClosingLine);
}

// The second half of --due: the busy flag goes back first, since the list has been gathered
// in memory while the query file was read, so that a slow reader of the list never holds up
// the processor; then the list goes to standard output. Nothing is written into any file.
void ListDueLines(Platform& platform, Console& console, const DueList& list,
                  std::string& busyFlag) {
  const std::string flag = std::exchange(busyFlag, {});
  CheckIo(ReleaseBusyFlag(platform, flag), "deleting", flag);
  console.Progress(" - Listing due lines: nothing marked.");
  WriteToStandardOutput(platform, [&](TextWriter& out) { out.Write(list.Text()); });
  console.Progress(kClosingLine);
}

// Every step of a run in its fixed order; the mode decides only what follows the reading of
// the query file. `busyFlag` is set to the busy flag's name while the run holds its flag, so
// that every end but a kill removes it.
void RunSequence(Platform& platform, Console& console, const RunRequest& request,
                 std::string& busyFlag) {
  console.Progress(StartUpLine(platform));
  const Settings settings =
      SettingsForRun(ReadSettings(platform, console, request.configurationName), request);
  RequireOneRolePerFile(platform, settings, request.configurationName);
  RequireOwnLinks(platform, settings);
  const std::string& queryName = settings.sourceFileName;

  console.Progress(" - Working with query file " + queryName);
  const std::string flag = BusyFlagName(queryName);
  TakeBusyFlag(platform, console, flag);
  busyFlag = flag;
  // The one read of the query file collects the due lines, keeps the filed lines for their
  // descriptions and notes the marks.
  console.Progress(" - Reading .que file.");
  DueList due;
  QueryScan scan = ReadQueryFile(platform, queryName, settings.showNewArea,
                                 AreaSelection{settings.announceAreas, settings.skipAreas},
                                 request.mode == RunMode::kDue ? &due : nullptr);
  if (scan.unfiledMarksWaitFrom != 0) {
    console.Warning(UnfiledMarksWarning(scan.unfiledMarksWaitFrom));
  }
  for (const LeftOutLines& left : scan.leftOut) console.Warning(NoRoomWarning(left));
  for (const std::string& warning : UnmarkableWarnings(scan.unmarkable)) console.Warning(warning);
  if (request.mode == RunMode::kDue) {
    ListDueLines(platform, console, due, busyFlag);
    return;
  }
  console.Progress(" - Sorting areas.");
  const AreaTable areas =
      OrderAreas(std::move(scan.areaTable), settings.sortMethod, settings.sortReversed);
  const RunTotals totals = CountRunTotals(areas, scan.newAreaSeen);
  console.Progress(" - Compiling .que file into memory.");

  const AnnouncementInput input{settings, {areas, scan.lineStore}, totals, LinesWithoutRoom(scan)};
  switch (request.mode) {
    case RunMode::kNormal:
      AnnounceAndMark(platform, console, input, scan, busyFlag);
      break;
    case RunMode::kPreview:
      Preview(platform, console, input, request.previewOutput, busyFlag);
      break;
    case RunMode::kDue:
      break;  // listed above, right after the reading
  }
}

// What a check found, one line each; the status tells whether there was a problem (notes
// alone leave it at 0).
int ReportFindings(Console& console, const std::vector<Finding>& findings) {
  bool problem = false;
  for (const Finding& finding : findings) {
    console.Answer(FindingLine(finding));
    problem = problem || finding.kind == FindingKind::kProblem;
  }
  return problem ? kProblemsFoundStatus : 0;
}

int ReportUsageError(Console& console, const std::string& error) {
  console.ErrorReport("kestrune: " + error);
  console.ErrorReport("Try \"kestrune --help\" for the options.");
  return kUsageErrorStatus;
}

// Does what the command line asks for and gives the exit status of an end without a fatal
// condition or an I/O error stop.
int Perform(Platform& platform, Console& console, const CommandLine& command,
            std::string& busyFlag) {
  switch (command.action) {
    case CommandAction::kUsageError:
      return ReportUsageError(console, command.error);
    case CommandAction::kHelp:
      for (const std::string& line : UsageText()) console.Answer(line);
      return 0;
    case CommandAction::kVersion:
      console.Answer(StartUpLine(platform));
      return 0;
    case CommandAction::kCheck:
      return ReportFindings(console,
                            CheckConfigurationFiles(platform, command.run.configurationName));
    case CommandAction::kRun:
      RunSequence(platform, console, command.run, busyFlag);
      return 0;
  }
  return kUsageErrorStatus;
}

// Quiet and the log on standard error concern runs; the usage text, the version and the
// problems of a check are the answer itself and go to standard output in full.
ConsoleMode ConsoleModeFor(const CommandLine& command) {
  if (command.action != CommandAction::kRun) return {};
  const RunRequest& run = command.run;
  const bool standardOutputTaken =
      (run.mode == RunMode::kPreview && run.previewOutput == kStandardOutputName) ||
      run.mode == RunMode::kDue;
  return {run.quiet, standardOutputTaken};
}

// Removes the run's own busy flag, if it holds one, at an early end; a failure is ignored, as
// the run ends anyway. The files the run was writing are gone already: each removes itself
// when the stop passes it by.
void RemoveOwnBusyFlag(Platform& platform, const std::string& busyFlag) {
  if (!busyFlag.empty()) ReleaseBusyFlag(platform, busyFlag);
}

// The fatal exit: removes the run's busy flag, writes the message and the errorlevel line,
// and gives the status. Both lines are shown in a quiet run too.
int FatalExit(Platform& platform, Console& console, const std::string& busyFlag,
              const FatalEnd& end) {
  RemoveOwnBusyFlag(platform, busyFlag);
  console.Fatal(end.message);
  const int status = StatusNumber(end.status);
  console.Fatal("Exiting with errorlevel " + DecimalText(status));
  return status;
}

// The run-time I/O error stop: the run's own busy flag removed, then one line on standard
// error. The flag goes as at a fatal end, although a stop might leave everything as it
// stands: the query file is at every moment as read or marked and the announcement whole or
// as before, so the flag protects nothing any more, and left behind it would only lock the
// processor out until a later run had waited six minutes for it. An error number beyond
// what an exit status carries ends with 255.
int IoErrorExit(Platform& platform, Console& console, const std::string& busyFlag,
                const IoErrorStop& stop) {
  RemoveOwnBusyFlag(platform, busyFlag);
  std::string line =
      "Run-time error " + DecimalText(stop.error) + ": " + ErrorDescription(platform, stop.error);
  std::string what = stop.operation;
  if (!stop.fileName.empty()) what += (what.empty() ? "" : " ") + stop.fileName;
  if (!what.empty()) line += " (" + what + ")";
  console.ErrorReport(line);
  return stop.error >= 1 && stop.error <= 255 ? stop.error : 255;
}

}  // namespace

int RunKestrune(Platform& platform, ConsoleStreams& streams,
                const std::vector<std::string>& arguments) {
  const CommandLine command = ParseCommandLine(arguments);
  Console console(streams, ConsoleModeFor(command));
  std::string busyFlag;
  try {
    return Perform(platform, console, command, busyFlag);
  } catch (const FatalEnd& end) {
    return FatalExit(platform, console, busyFlag, end);
  } catch (const IoErrorStop& stop) {
    return IoErrorExit(platform, console, busyFlag, stop);
  } catch (const std::bad_alloc&) {
    return IoErrorExit(platform, console, busyFlag,
                       IoErrorStop{kOutOfMemoryError, "allocating memory", ""});
  }
}

}  // namespace kestrune
