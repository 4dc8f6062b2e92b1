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

// What the marking leaves for the run to report once every mark is written and synced.
struct MarkingReport {
  // The operations that failed after that (closing the file marked in place, syncing the
  // directory after the rename): they change nothing of what was marked.
  std::vector<IoErrorStop> lateFailures;
  // " ? ..." when the file no longer reached some marks' digits, which stay unset; empty
  // otherwise.
  std::string warning;
};

// Sets `marks` (in file order) in the query file, which `queryFile` was walked to and which
// `asRead` holds as it was read. A mark is set only where the file still holds the mark's
// line as it was read, from the line's first character to the digit; any other line stays
// unmarked, for the next run. The normal path opens the file for writing in its directory,
// reads back the lines of the marks (the marks close together in one piece), looks at the
// file's size, writes each digit that may be set and that the file still reaches, one byte
// each, and syncs the file: a digit past the end of a file that another program cut short
// meanwhile is never written (the warning says so). A file that cannot be opened for writing
// is rewritten (RewriteQueryFile). Nothing is opened when there is no mark. Failed file
// operations stop the run until every mark is written and synced; the failures of what is
// left then are returned for the run to report.
MarkingReport MarkQueryFile(FilePlace queryFile, const QueryFileAsRead& asRead,
                            std::span<const QueueMark> marks);

// The full rewrite: the query file's bytes copied into a new file beside it in its
// directory (a symbolic link on the way stays a link), the digit of each of `marks` set
// under the same rule as in place, then whatever the file gained during the copy, so that
// nothing appended meanwhile is lost. The new file gets the old one's owner and group where
// the process may set them, and its permission bits, through its open handle; it is synced
// and renamed over the old file in one atomic step. At every moment the file holds either
// its old content or the whole new content; on failure the new file is removed and the run
// stops. A failure to sync the directory after the rename is returned instead, and so is the
// warning of marks that a file cut short since it was read no longer reached.
MarkingReport RewriteQueryFile(FilePlace queryFile, const QueryFileAsRead& asRead,
                               std::span<const QueueMark> marks);

}  // namespace kestrune
