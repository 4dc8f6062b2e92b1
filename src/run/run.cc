// The run sequence, the fatal exit and the run-time I/O error stop. The sequence holds the
// run's records and hands each step what it reads; every progress line of a run is written
// here, before the work of its step begins, so that the last line tells which step was
// running when a run stopped.

#include "run/run.h"

#include <new>
#include <utility>

#include "common/errors.h"
#include "common/identification.h"
#include "common/numbers.h"
#include "common/text_file.h"
#include "config/config_reader.h"
#include "model/area_order.h"
#include "query/line_store.h"
#include "query/query_reader.h"
#include "query/query_rewrite.h"
#include "run/busy_flag.h"
#include "run/file_roles.h"
#include "writer/announce_writer.h"
#include "writer/date_format.h"

namespace kestrune {
namespace {

constexpr char kDefaultConfigurationFile[] = "kestrune.cfg";

// The defaults, then the configuration file; a file that cannot be opened ends the run.
Settings ReadSettings(Platform& platform, const std::string& configurationName) {
  TextReader file(platform);
  if (file.Open(configurationName) != 0) throw FatalEnd{" ! Config not found.", 1};
  Settings settings = ReadConfiguration(file, platform);
  file.Close();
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

// The announcement's three sections, made durable before the query file is marked, so that
// no file is marked whose announcement did not reach the disk. The clock is read once, so
// that every "@D" of the announcement writes the same moment.
void WriteAnnouncement(Platform& platform, const Settings& settings, const AreaTable& areas,
                       const LineStore& store, const RunTotals& totals, TextWriter& out) {
  const std::string dateText = FormatDate(settings.dateFormat, platform.LocalTimeNow());
  out.CreateGuarded(settings.outputFileName);
  platform.WriteConsoleLine(" - Writing header.");
  WriteHeader(platform, settings, totals, dateText, out);
  platform.WriteConsoleLine(" - Writing announce.");
  WriteBody(platform, settings, areas, store, dateText, out);
  platform.WriteConsoleLine(" - Writing footer.");
  WriteFooter(platform, settings, totals, dateText, out);
  out.Sync();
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
  platform.WriteConsoleLine("Kestrune end its not easy work.");
}

// Every step of a run in its fixed order. `busyFlag` is set to the busy flag's name as soon
// as the run is about to take it, so that a fatal end can remove it.
void RunSequence(Platform& platform, const std::vector<std::string>& arguments,
                 std::string& busyFlag) {
  platform.WriteConsoleLine(IdentificationLine() + std::string(platform.VersionSuffix()));
  const std::string configurationName = ConfigurationFileName(arguments);
  const Settings settings = ReadSettings(platform, configurationName);
  RequireOneRolePerFile(platform, settings, configurationName);
  const std::string& queryName = settings.sourceFileName;

  platform.WriteConsoleLine(" - Working with query file " + queryName);
  busyFlag = BusyFlagName(queryName);
  TakeBusyFlag(platform, busyFlag);
  // The one read of the query file collects the due lines, keeps the filed lines for their
  // descriptions and notes the marks.
  platform.WriteConsoleLine(" - Reading .que file.");
  QueryScan scan = ReadQueryFile(platform, queryName, settings.showNewArea,
                                 AreaSelection{settings.announceAreas, settings.skipAreas});
  platform.WriteConsoleLine(" - Sorting areas.");
  const AreaTable areas =
      OrderAreas(std::move(scan.areaTable), settings.sortMethod, settings.sortReversed);
  const RunTotals totals = CountRunTotals(areas, scan.newAreaSeen);
  platform.WriteConsoleLine(" - Compiling .que file into memory.");

  TextWriter out(platform);
  WriteAnnouncement(platform, settings, areas, scan.lineStore, totals, out);
  platform.WriteConsoleLine(" - Updating .que file.");
  MarkQueryFile(platform, queryName, scan);
  Finish(platform, settings, totals, busyFlag, out);
}

// The fatal exit: removes the busy flag (a failure is ignored), writes the message and the
// errorlevel line, and gives the status.
int FatalExit(Platform& platform, const std::string& busyFlag, const FatalEnd& end) {
  if (!busyFlag.empty()) {
    InterruptsHeld held(platform);
    platform.KeepOnInterrupt(busyFlag);
    platform.Delete(busyFlag);
  }
  platform.WriteConsoleLine(end.message);
  platform.WriteConsoleLine("Exiting with errorlevel " + DecimalText(end.status));
  return end.status;
}

// What an error number means. Heap exhaustion has a number of the program's own, which the
// system does not know.
std::string ErrorDescription(const Platform& platform, int error) {
  if (error == kOutOfMemoryError) return "out of memory";
  return platform.ErrorText(error);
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

std::string ConfigurationFileName(const std::vector<std::string>& arguments) {
  if (arguments.size() < 2 || arguments[1].empty()) return kDefaultConfigurationFile;
  // The name is taken whole: a shortened name could open some other file.
  return arguments[1];
}

int RunKestrune(Platform& platform, const std::vector<std::string>& arguments) {
  std::string busyFlag;
  try {
    RunSequence(platform, arguments, busyFlag);
    return 0;
  } catch (const FatalEnd& end) {
    return FatalExit(platform, busyFlag, end);
  } catch (const IoErrorStop& stop) {
    return IoErrorExit(platform, stop);
  } catch (const std::bad_alloc&) {
    return IoErrorExit(platform, IoErrorStop{kOutOfMemoryError, "allocating memory", ""});
  }
}

}  // namespace kestrune
