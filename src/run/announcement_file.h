// The write step: the announcement's three sections, and the announcement file that they go
// into, whole or not at all.
#pragma once

#include <cstdint>

#include "common/text_file.h"
#include "config/settings.h"
#include "model/area_table.h"
#include "platform/console.h"
#include "platform/platform.h"
#include "writer/announce_writer.h"
#include "writer/text_conversion.h"

namespace kestrune {

// What the announcement is written from, and what the run's closing summary counts.
struct AnnouncementInput {
  const Settings& settings;
  AnnouncedAreas areas;  // the table ordered
  const RunTotals& totals;
  std::uint64_t linesWithoutRoom = 0;  // the due lines left for a later run
  const TextConversion& conversion;    // of the query file's text into the announcement's
};

// The announcement's three sections, into `out` (open), each after its progress line, with
// the warnings they return shown. The clock is read once, so that every "@D" of the
// announcement writes the same moment.
void WriteAnnouncement(Platform& platform, Console& console, const AnnouncementInput& input,
                       TextWriter& out);

// What the announcement file becomes at the end of its writing.
enum class Announcement { kPutInPlace, kDeleted };

// The announcement file OUTFILENAME, whole or not at all: written under a name of its own
// beside the file that OUTFILENAME reaches (a link stays a link), in the directory that the
// walk opened, and renamed into place only once it is complete and on disk, so that a run
// that stops, is interrupted or ends with status 3 leaves the previous announcement exactly
// as it was. kDeleted (nothing announced, no empty announcement wanted) still writes the
// sections, for their lines and warnings, then gives the new file up and deletes the file
// that OUTFILENAME reaches, which need not exist. A device, FIFO or socket there is written
// as it stands, with no new file and no rename (and left alone with kDeleted). A failure
// stops the run (IoErrorStop).
void WriteAnnouncementFile(Platform& platform, Console& console, const AnnouncementInput& input,
                           Announcement outcome);

}  // namespace kestrune
