// The run sequence in its modes: the configuration and the checks of the files before any
// file is touched, the busy flag, the reading of the query file, and what the mode makes of
// it (a run's announcement and marks, a preview, the due list).

#include "run/run_sequence.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/character_set.h"
#include "common/errors.h"
#include "common/identification.h"
#include "common/numbers.h"
#include "common/replacement_file.h"
#include "common/text.h"
#include "common/text_file.h"
#include "config/config_reader.h"
#include "model/area_order.h"
#include "query/area_selection.h"
#include "query/line_store.h"
#include "query/query_reader.h"
#include "query/query_rewrite.h"
#include "run/announcement_file.h"
#include "run/busy_flag.h"
#include "run/due_list.h"
#include "run/file_roles.h"
#include "run/run_log.h"
#include "writer/text_conversion.h"

namespace kestrune {
namespace {

constexpr char kClosingLine[] = "Kestrune end its not easy work.";
// How the standard output is named where a file name would stand.
constexpr char kStandardOutputText[] = "standard output";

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
// announcement's place; a log named by --log takes the place of LOGFILE's.
Settings SettingsForRun(Settings settings, const RunRequest& request) {
  if (request.mode == RunMode::kPreview && !request.previewOutput.empty() &&
      request.previewOutput != kStandardOutputName) {
    settings.outputFileName = request.previewOutput;
  }
  if (!request.logFileName.empty()) settings.logFileName = request.logFileName;
  return settings;
}

// Ends the run with status 1 on the first of `collisions`, if any: a file that the run
// writes is also another file of the run. Nothing has been created, changed or deleted yet.
void RefuseCollisions(const std::vector<FileRoleCollision>& collisions) {
  if (!collisions.empty())
    throw FatalEnd{FileRoleCollisionMessage(collisions.front()), ExitStatus::kRefused};
}

// Ends the run with status 1 on the first of `links`, if any: a file that the run writes
// would be written through another user's link. (The rule holds again at every walk to a
// file the run writes, WalkToWrite: another user may plant a link while the run waits for
// the processor's flag.)
void RefuseForeignLinks(const std::vector<ForeignLink>& links) {
  if (!links.empty()) throw FatalEnd{ForeignLinkMessage(links.front()), ExitStatus::kRefused};
}

// Whether a refusal of the run concerns its log: the log is another file of the run, or is
// reached through another user's link.
bool LogRefused(const std::vector<FileRoleCollision>& collisions,
                const std::vector<ForeignLink>& links) {
  const auto isLog = [](FileRole role) { return role == FileRole::kLogFile; };
  return std::any_of(
             collisions.begin(), collisions.end(),
             [&](const FileRoleCollision& c) { return isLog(c.first) || isLog(c.second); }) ||
         std::any_of(links.begin(), links.end(),
                     [&](const ForeignLink& link) { return isLog(link.role); });
}

// Opens the log that `settings` name (LOGFILE, or --log in its place), or goes without one:
// when none is named, or when a refusal concerns it (the refusal then ends the run, naming
// it). A log that cannot be opened is a warning on standard error, and the run goes on.
void StartLog(Console& console, RunLog& log, const Settings& settings,
              const std::vector<FileRoleCollision>& collisions,
              const std::vector<ForeignLink>& links) {
  if (settings.logFileName.empty() || LogRefused(collisions, links)) {
    log.GoWithout();
    return;
  }
  if (const std::string failure = log.Open(settings.logFileName); !failure.empty()) {
    console.ErrorReport(failure);
  }
}

// The settings of the run. A configuration that cannot be read (not found, no regular file,
// a failed read) ends the run before the log it names is known: the log that --log names is
// then opened on the way out, with the checks of a run on the defaults' files, so that it
// records the end too.
Settings ReadRunSettings(Platform& platform, Console& console, RunLog& log,
                         const RunRequest& request) {
  try {
    return SettingsForRun(ReadSettings(platform, console, request.configurationName), request);
  } catch (...) {
    const Settings defaults = SettingsForRun(Settings{}, request);
    StartLog(console, log, defaults,
             FindFileRoleCollisions(platform, defaults, request.configurationName),
             FindForeignLinks(platform, defaults));
    throw;
  }
}

// Ends the run before anything is written when its standard output is one of its files (a
// preview appended to the query file, a due list written over the configuration).
void RequireStandardOutputOfItsOwn(Platform& platform, const Settings& settings,
                                   const std::string& configurationName) {
  RefuseCollisions(FindStandardOutputRoles(platform, settings, configurationName));
}

// Removes the new files that killed runs left beside the announcement and the query file,
// and says how many. The run holds the busy flag, so no other run of this query file is
// under way; only files older than an hour go (RemoveFilesLeftBeside). A directory that
// cannot be walked is left to the steps that write there.
void RemoveFilesOfKilledRuns(Platform& platform, Console& console, const Settings& settings) {
  std::uint64_t removed = 0;
  for (const FileRole role : {FileRole::kAnnouncement, FileRole::kQueryFile}) {
    const std::string name = FileNameOf(role, settings);
    FilePlace place;
    if (name.empty() || WalkToWrite(platform, role, name, place) != 0) continue;
    removed += RemoveFilesLeftBeside(place.directory, place.leaf);
  }
  if (removed > 0) {
    console.Progress(" - Removed " + CountText(removed, "temporary file") +
                     " left by killed runs.");
  }
}

// The areas that the run takes (ANNOUNCEAREAS, SKIPAREAS).
AreaSelection SelectionOf(const Settings& settings) {
  return AreaSelection{settings.announceAreas, settings.skipAreas};
}

// The due lines that found no room in the table, which a later run announces.
std::uint64_t LinesWithoutRoom(const QueryScan& scan) {
  std::uint64_t lines = 0;
  for (const LeftOutLines& left : scan.leftOut) lines += left.lines;
  return lines;
}

// " - Announced 6 files in 3 areas (2123456 bytes)." and, when due lines found no room,
// "; 4 due lines left for a later run" before the full stop. The figures are the footer's, a
// negative byte total (of negative sizes in the query file) included.
std::string SummaryLine(const RunTotals& totals, std::uint64_t linesWithoutRoom) {
  const std::int64_t bytes = totals.totalBytes;
  std::string line = " - Announced " + CountText(totals.totalFiles, "file") + " in " +
                     CountText(totals.areaCount, "area") + " (" + DecimalText(bytes) +
                     (bytes == 1 ? " byte)" : " bytes)");
  if (linesWithoutRoom > 0) {
    line += "; " + CountText(linesWithoutRoom, "due line") + " left for a later run";
  }
  return line + ".";
}

// " ? Deleting qiv.bsy failed after the marks were written: <error> (error 5)."
std::string LateFailureLine(const Platform& platform, const IoErrorStop& failure) {
  std::string what = failure.operation + " " + failure.fileName;
  what[0] = UpperCaseLetter(what[0]);
  return " ? " + what +
         " failed after the marks were written: " + ErrorWithNumber(platform, failure.error) + ".";
}

// The end of a run whose marks are written and synced: the work is done, so what is left
// (giving the busy flag back, and what the marking could not finish) can no longer fail the
// run. The marking's warning is shown as the others; each failure is one warning on
// standard error, where a scheduler's mail shows it, and the run still ends with status 0,
// so that a job that posts the announcement on status 0 never withholds one whose files are
// marked.
void Finish(Platform& platform, Console& console, MarkingReport report, const std::string& summary,
            BusyFlagHold& flag) {
  if (std::optional<IoErrorStop> failure = flag.Release()) {
    report.lateFailures.push_back(std::move(*failure));
  }
  if (!report.warning.empty()) console.Warning(report.warning);
  for (const IoErrorStop& failure : report.lateFailures) {
    console.ErrorReport(LateFailureLine(platform, failure));
  }
  console.Progress(summary);
  console.Progress(kClosingLine);
}

// Marks the query file, reached by a walk of its own right before: the file and its
// directory are the ones that the marking opens, whatever another user swaps meanwhile.
MarkingReport MarkTheQueryFile(Platform& platform, const std::string& queryName,
                               const QueryScan& scan) {
  if (scan.marks.empty()) return {};
  FilePlace place;
  CheckIo(WalkToWrite(platform, FileRole::kQueryFile, queryName, place), "opening", queryName);
  return MarkQueryFile(std::move(place), FileAsRead(scan), scan.marks);
}

// A normal run's second half: the announcement and the completion flag in place and on disk
// before the query file is marked, so that no file is marked whose announcement was lost;
// then the marks and the end of the run.
void AnnounceAndMark(Platform& platform, Console& console, const AnnouncementInput& input,
                     const QueryScan& scan, BusyFlagHold& flag) {
  const Settings& settings = input.settings;
  const bool keep = input.totals.areaCount != 0 || settings.writeEmptyAnnounces;
  const bool flagWanted = input.totals.newAreaSeen && !settings.completionFlagName.empty();
  // The completion flag's way is walked before the announcement replaces the previous one: a
  // link of another user planted there during the wait then ends the run while the previous
  // announcement still stands, and the files it would have announced wait for a later run.
  std::optional<FilePlace> completionFlag;
  if (flagWanted) completionFlag = WalkToCompletionFlag(platform, settings.completionFlagName);
  WriteAnnouncementFile(platform, console, input,
                        keep ? Announcement::kPutInPlace : Announcement::kDeleted);
  if (flagWanted) {
    console.Progress(" - Creating flag.");
    CreateCompletionFlag(console, completionFlag, settings.completionFlagName);
  }
  console.Progress(" - Updating .que file.");
  MarkingReport report = MarkTheQueryFile(platform, settings.sourceFileName, scan);
  Finish(platform, console, std::move(report), SummaryLine(input.totals, input.linesWithoutRoom),
         flag);
}

// Hands `write` the standard output as a text file, and closes it once written. A reader that
// goes away (`head`, a pager left early) ends the writing and is no failure: the rest is not
// written, and the console says so with a progress line; any other failure stops the run.
template <typename Write>
void WriteToStandardOutput(Platform& platform, Console& console, Write write) {
  TextWriter out;
  File output;
  CheckIo(OpenStandardOutputFile(platform, output), "opening", kStandardOutputText);
  out.Adopt(std::move(output), kStandardOutputText);
  try {
    write(out);
    out.Close();
  } catch (const IoErrorStop& stop) {
    if (stop.fileName != kStandardOutputText || !platform.IsBrokenPipe(stop.error)) throw;
    out.Discard();
    console.Progress(" - Standard output closed by its reader: the rest is not written.");
  }
}

// Gives the busy flag back before the run writes anything of its own, once the query file
// has been read; a failure stops the run.
void GiveBackBeforeWriting(BusyFlagHold& flag) {
  if (std::optional<IoErrorStop> failure = flag.Release()) throw std::move(*failure);
}

// A preview's second half. The query file has been read, so the busy flag goes back before
// anything is written: a preview read slowly through a pipe never holds up the processor.
// Then the announcement is written where the command line says (to a file whole or not at
// all, as a run writes it), and nothing else is created, marked or deleted.
void Preview(Platform& platform, Console& console, const AnnouncementInput& input,
             const std::string& previewOutput, BusyFlagHold& flag) {
  GiveBackBeforeWriting(flag);
  if (previewOutput == kStandardOutputName) {
    WriteToStandardOutput(platform, console, [&](TextWriter& out) {
      WriteAnnouncement(platform, console, input, out);
    });
  } else {
    WriteAnnouncementFile(platform, console, input, Announcement::kPutInPlace);
  }
  console.Progress(" - Preview: nothing marked.");
  console.Progress(SummaryLine(input.totals, input.linesWithoutRoom));
  console.Progress(kClosingLine);
}

// What the reading of the query file found to warn about.
void ShowReadingWarnings(Console& console, const QueryScan& scan) {
  if (scan.unfiledMarksWaitFrom != 0) {
    console.Warning(UnfiledMarksWarning(scan.unfiledMarksWaitFrom));
  }
  for (const LeftOutLines& left : scan.leftOut) console.Warning(NoRoomWarning(left));
  for (const std::string& warning : UnmarkableWarnings(scan.unmarkable)) console.Warning(warning);
}

// The due list's file: a file without a name in the directory of the query file (where its
// walk ends), so that a list of millions of lines never has to fit in memory. `list` adopts
// it; `name` is how messages name it.
void CreateDueListFile(Platform& platform, const std::string& queryName, TextWriter& list,
                       std::string& name) {
  FilePlace place;
  CheckIo(WalkToWrite(platform, FileRole::kQueryFile, queryName, place), "opening", queryName);
  name = "the due list's temporary file beside " + place.reached;
  File file;
  CheckIo(place.directory.CreateUnnamed(place.leaf, file), "creating", name);
  list.Adopt(std::move(file), name);
}

// --due: the query file read once, while the busy flag is held, with every due line written
// to the due list's file; then the flag goes back, so that a slow reader of the list never
// holds up the processor, and the file is copied to standard output. Nothing is written
// into any file of the run; the list's file goes when it is closed.
void ListDueLines(Platform& platform, Console& console, const Settings& settings,
                  LoneHighBytes lone, BusyFlagHold& flag) {
  TextWriter list;
  std::string listName;
  CreateDueListFile(platform, settings.sourceFileName, list, listName);
  DueList due(list, lone);
  ShowReadingWarnings(console, ReadQueryFile(platform, settings.sourceFileName,
                                             settings.showNewArea, SelectionOf(settings), &due));
  due.WriteTotals();
  list.Flush();
  GiveBackBeforeWriting(flag);
  console.Progress(" - Listing due lines: nothing marked.");
  WriteToStandardOutput(platform, console,
                        [&](TextWriter& out) { out.WriteContentOf(list.file(), listName); });
  console.Progress(kClosingLine);
}

// Bytes 0x80 to 0x9F outside UTF-8 in what the console, the log and --due show: the letters of
// a code page that CHARSET names, where they are letters; otherwise C1 controls.
LoneHighBytes LoneHighBytesOf(const Settings& settings) {
  const std::optional<CharacterSet> set = CharacterSetNamed(settings.queryCharset);
  return set && HasLettersAt80To9F(*set) ? LoneHighBytes::kLetters : LoneHighBytes::kControls;
}

}  // namespace

bool TakesStandardOutput(const RunRequest& request) {
  return (request.mode == RunMode::kPreview && request.previewOutput == kStandardOutputName) ||
         request.mode == RunMode::kDue;
}

void RunSequence(Platform& platform, Console& console, RunLog& log, const RunRequest& request) {
  console.StartUp(StartUpLine(), request.configurationName);
  console.Where(" - Working with configuration file " + request.configurationName);
  const Settings settings = ReadRunSettings(platform, console, log, request);
  const LoneHighBytes lone = LoneHighBytesOf(settings);
  console.TakeLoneHighBytesAs(lone);
  const std::vector<FileRoleCollision> collisions =
      FindFileRoleCollisions(platform, settings, request.configurationName);
  const std::vector<ForeignLink> links = FindForeignLinks(platform, settings);
  StartLog(console, log, settings, collisions, links);
  RefuseCollisions(collisions);
  RefuseForeignLinks(links);
  const TextConversion conversion = OpenTextConversion(platform, settings);
  if (TakesStandardOutput(request)) {
    RequireStandardOutputOfItsOwn(platform, settings, request.configurationName);
  }
  const std::string& queryName = settings.sourceFileName;

  const std::string workingWith = " - Working with query file " + queryName;
  console.Progress(workingWith);
  console.Where(workingWith);
  BusyFlagHold flag = TakeBusyFlag(platform, console, BusyFlagName(queryName), request.wait);
  if (request.mode == RunMode::kNormal) RemoveFilesOfKilledRuns(platform, console, settings);
  console.Progress(" - Reading .que file.");
  if (request.mode == RunMode::kDue) {
    ListDueLines(platform, console, settings, lone, flag);
    return;
  }
  // The one read of the query file collects the due lines, keeps the filed lines for their
  // descriptions and notes the marks.
  QueryScan scan = ReadQueryFile(platform, queryName, settings.showNewArea, SelectionOf(settings));
  ShowReadingWarnings(console, scan);
  console.Progress(" - Sorting areas.");
  const AreaTable areas =
      OrderAreas(std::move(scan.areaTable), settings.sortMethod, settings.sortReversed);
  const RunTotals totals = CountRunTotals(areas, scan.newAreaSeen);
  console.Progress(" - Compiling .que file into memory.");

  const AnnouncementInput input{
      settings, {areas, scan.lineStore}, totals, LinesWithoutRoom(scan), conversion};
  switch (request.mode) {
    case RunMode::kNormal:
      AnnounceAndMark(platform, console, input, scan, flag);
      break;
    case RunMode::kPreview:
      Preview(platform, console, input, request.previewOutput, flag);
      break;
    case RunMode::kDue:
      break;  // listed above, right after the reading
  }
}

}  // namespace kestrune
