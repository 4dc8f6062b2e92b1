// Marking the query file: in place when the file allows it, else by a full rewrite.
#pragma once

#include <string>
#include <vector>

#include "common/errors.h"
#include "platform/platform.h"
#include "query/query_reader.h"

namespace kestrune {

// Sets every mark of `scan` in the query file `queryName`. The normal path writes just the
// marked digits into the file itself and syncs it, after making sure it is still the file
// that was read (same identity, not shorter, every digit as read). A file with other line
// ends, a final Ctrl-Z, or that changed is rewritten instead (RewriteQueryFile). Lines added
// after the read stay unmarked on both paths. Failed file operations stop the run until every
// mark is written and synced; the failures of what is left then (closing the file marked in
// place, syncing the directory after the rename) are returned for the run to report.
std::vector<LateFailure> MarkQueryFile(Platform& platform, const std::string& queryName,
                                       const QueryScan& scan);

// The full rewrite: every line of the query file copied, with its mark set when it is still
// the line that was read (same number, same place), into a new file beside the file that
// `queryName` reaches (a symbolic link stays a link), synced, given the old file's owner,
// group and permission bits where the process may, and renamed over it in one atomic step.
// Line ends become the file's own (CR LF, or LF in a file without CR); a final Ctrl-Z is
// dropped. At every moment the file holds either its old content or the whole new content;
// on failure the new file is removed and the run stops. A failure to sync the directory
// after the rename is returned instead.
std::vector<LateFailure> RewriteQueryFile(Platform& platform, const std::string& queryName,
                                          const std::vector<QueueMark>& marks);

}  // namespace kestrune
