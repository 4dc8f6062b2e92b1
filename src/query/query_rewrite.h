// Marking the query file: in place when the file can be opened for writing, else by a full
// rewrite. Either way a mark changes one digit and nothing else: every other byte of the
// file, its line ends and a final Ctrl-Z included, stays exactly as it is.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "common/errors.h"
#include "platform/platform.h"
#include "query/query_reader.h"

namespace kestrune {

// Sets `marks` (in file order) in the query file `queryName`, which `asRead` holds as it was
// read. A mark is set only where the file still holds the mark's line as it was read, from
// the line's first character to the digit;
// any other line stays unmarked, for the next run. The normal path opens the file for
// writing, reads back the lines of the marks (the marks close together in one piece), writes
// each digit that may be set, one byte each, and syncs the file. A file that cannot be opened
// for writing is rewritten (RewriteQueryFile). Nothing is opened when there is no mark.
// Failed file operations stop the run until every mark is written and synced; the failures
// of what is left then (closing the file marked in place, syncing the directory after the
// rename) are returned for the run to report.
std::vector<LateFailure> MarkQueryFile(Platform& platform, const std::string& queryName,
                                       const QueryFileAsRead& asRead,
                                       std::span<const QueueMark> marks);

// The full rewrite: the query file's bytes copied into a new file beside the file that
// `queryName` reaches (a symbolic link stays a link), the digit of each of `marks` set under
// the same rule as in place, then whatever the file gained during the copy, so that nothing
// appended meanwhile is lost. The new file gets the old one's owner and group where the process may
// set them, and its permission bits, through its open handle; it is synced and renamed over
// the old file in one atomic step. At every moment the file holds either its old content or
// the whole new content; on failure the new file is removed and the run stops. A failure to
// sync the directory after the rename is returned instead.
std::vector<LateFailure> RewriteQueryFile(Platform& platform, const std::string& queryName,
                                          const QueryFileAsRead& asRead,
                                          std::span<const QueueMark> marks);

}  // namespace kestrune
