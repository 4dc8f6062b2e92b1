// The run sequence, FatalExit and the run-time I/O error stop.

#include "run/run.h"

#include <new>

#include "common/errors.h"
#include "common/identification.h"
#include "common/text_file.h"
#include "config/config_reader.h"
#include "model/area_order.h"
#include "query/line_store.h"
#include "query/query_reader.h"
#include "query/query_rewrite.h"
#include "run/busy_flag.h"
#include "writer/announce_writer.h"

namespace kestrune {
namespace {

constexpr char kDefaultConfigurationFile[] = "kestrune.cfg";

// Steps 3 to 6: defaults, then the configuration file.
void ReadSettings(RunState& state, const std::string& configurationName) {
  SetDefaultSettings(state.settings);
  state.totals.newAreaSeen = false;
  TextReader file(state.platform);
  if (file.Open(configurationName) != 0) throw FatalEnd{" ! Config not found.", 1};
  ReadConfiguration(file, state.settings, state.platform);
  file.Close();
}

// Steps 14 to 17: the announcement's three sections, made durable before the query file is
// marked, so that no file is marked whose announcement did not reach the disk.
void WriteAnnouncement(RunState& state, TextWriter& out) {
  out.CreateGuarded(state.settings.OUTFILENAME);
  WriteHeader(state, out);
  WriteAnnounce(state, out);
  WriteFooter(state, out);
  out.Sync();
}

// Steps 19 to 24.
void Finish(RunState& state, TextWriter& out) {
  if (state.totals.newAreaSeen && !state.settings.CREATEFLAGIFNEW.empty()) {
    CreateCompletionFlag(state);
  }
  out.Close();
  if (state.totals.areaCount == 0 && !state.settings.WRITEEMPTYANNOUNCES) {
    CheckIo(state.platform.Delete(state.settings.OUTFILENAME), "deleting",
            state.settings.OUTFILENAME);
  }
  ReleaseBusyFlag(state);
  state.platform.WriteConsoleLine("Kestrune end its not easy work.");
}

// FatalExit: removes the busy flag (a failure is ignored), writes the message and the
// errorlevel line, and gives the status.
int FatalExit(RunState& state, const FatalEnd& end) {
  if (!state.busyFlagName.empty()) state.platform.Delete(state.busyFlagName);
  state.platform.WriteConsoleLine(end.message);
  state.platform.WriteConsoleLine("Exiting with errorlevel " + std::to_string(end.status));
  return end.status;
}

// What an error number means. Heap exhaustion has a number of the program's own, which the
// system does not know.
std::string ErrorDescription(const Platform& platform, int error) {
  if (error == kOutOfMemoryError) return "out of memory";
  return platform.ErrorText(error);
}

// The run-time I/O error stop: one line on standard error, nothing cleaned up.
int IoErrorExit(RunState& state, const IoErrorStop& stop) {
  std::string line = "Run-time error " + std::to_string(stop.error) + ": " +
                     ErrorDescription(state.platform, stop.error);
  std::string what = stop.operation;
  if (!stop.fileName.empty()) what += (what.empty() ? "" : " ") + stop.fileName;
  if (!what.empty()) line += " (" + what + ")";
  state.platform.WriteErrorLine(line);
  return stop.error >= 1 && stop.error <= 255 ? stop.error : 255;
}

}  // namespace

std::string ConfigurationFileName(const std::vector<std::string>& arguments) {
  if (arguments.size() < 2 || arguments[1].empty()) return kDefaultConfigurationFile;
  // The name is taken whole: a shortened name could open some other file.
  return arguments[1];
}

void RunSequence(RunState& state, const std::vector<std::string>& arguments) {
  Platform& console = state.platform;
  console.WriteConsoleLine(IdentificationLine() + std::string(console.VersionSuffix()));
  ReadSettings(state, ConfigurationFileName(arguments));
  ClearAreaTable(state.areaTable, state.totals);
  ClearLineStore(state.lineStore);
  state.leftOutLines.clear();

  console.WriteConsoleLine(" - Working with query file " + state.settings.SRCFILENAME);
  TakeBusyFlag(state);
  console.WriteConsoleLine(" - Reading .que file.");
  ReadQueryFile(state);
  console.WriteConsoleLine(" - Sorting areas.");
  OrderAreas(state);
  console.WriteConsoleLine(" - Compiling .que file into memory.");
  LoadLineStore(state);

  TextWriter out(console);
  WriteAnnouncement(state, out);
  console.WriteConsoleLine(" - Updating .que file.");
  RewriteQueryFile(state);
  Finish(state, out);
}

int RunKestrune(RunState& state, const std::vector<std::string>& arguments) {
  try {
    RunSequence(state, arguments);
    return 0;
  } catch (const FatalEnd& end) {
    return FatalExit(state, end);
  } catch (const IoErrorStop& stop) {
    return IoErrorExit(state, stop);
  } catch (const std::bad_alloc&) {
    return IoErrorExit(state, IoErrorStop{kOutOfMemoryError, "allocating memory", ""});
  }
}

int RunKestrune(Platform& platform, const std::vector<std::string>& arguments) {
  RunState state(platform);
  return RunKestrune(state, arguments);
}

}  // namespace kestrune
