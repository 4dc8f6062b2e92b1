// The announcement file: its sections written into a new file beside it and renamed into
// place, or into a device, FIFO or socket as it stands.

#include "run/announcement_file.h"

#include <string>
#include <utility>

#include "common/errors.h"
#include "common/replacement_file.h"
#include "run/file_roles.h"
#include "writer/date_format.h"

namespace kestrune {
namespace {

// A warning a section returned, if any.
void ShowWarning(Console& console, const std::string& warning) {
  if (!warning.empty()) console.Warning(warning);
}

// A device, FIFO or socket named as the announcement stays what it is: it is opened where it
// stands (a FIFO without a reader fails at once, nothing waits), the announcement is written
// into it and it is closed; nothing is renamed over it and it is never deleted. With nothing
// to announce (kDeleted) it is left alone, and the sections go nowhere. A directory there is
// refused by its open.
void WriteAsItStands(Platform& platform, Console& console, const AnnouncementInput& input,
                     const FilePlace& place, FileKind kind, Announcement outcome) {
  const std::string& name = input.settings.outputFileName;
  TextWriter out;
  if (outcome == Announcement::kDeleted && kind == FileKind::kSpecial) {
    out.Drop();
  } else {
    File file;
    CheckIo(place.directory.Open(place.leaf, OpenMode::kWriteAsItStands, file), "opening", name);
    out.Adopt(std::move(file), name);
  }
  WriteAnnouncement(platform, console, input, out);
  out.Close();
}

}  // namespace

void WriteAnnouncement(Platform& platform, Console& console, const AnnouncementInput& input,
                       TextWriter& out) {
  const Settings& settings = input.settings;
  const std::string dateText = FormatDate(settings.dateFormat, platform.LocalTimeNow());
  console.Progress(" - Writing header.");
  ShowWarning(console, WriteHeader(platform, settings, input.totals, dateText, out));
  console.Progress(" - Writing announce.");
  ShowWarning(console, WriteBody(platform, settings, input.areas, input.conversion, dateText, out));
  console.Progress(" - Writing footer.");
  ShowWarning(console, WriteFooter(platform, settings, input.totals, dateText, out));
}

void WriteAnnouncementFile(Platform& platform, Console& console, const AnnouncementInput& input,
                           Announcement outcome) {
  const std::string& name = input.settings.outputFileName;
  FilePlace place;
  CheckIo(WalkToWrite(platform, FileRole::kAnnouncement, name, place), "creating", name);
  FileStatus status;
  if (const int error = place.directory.Status(place.leaf, status); error == 0) {
    if (status.kind != FileKind::kRegular) {
      WriteAsItStands(platform, console, input, place, status.kind, outcome);
      return;
    }
  } else if (!platform.IsNotFound(error)) {
    CheckIo(error, "creating", name);
  }
  ReplacementFile announcement(std::move(place));
  WriteAnnouncement(platform, console, input, announcement.out());
  if (outcome == Announcement::kPutInPlace) {
    announcement.PutInPlace();
  } else {
    announcement.RemoveWithTarget();
  }
}

}  // namespace kestrune
