// The query rewrite: every line of the query file copied to "kestrune.tmp" with the Announce
// lines marked, then the temporary file put in the query file's place in one atomic replace.
// The query file belongs to the processor: at every moment it holds either its old content
// or the whole new content, and it is never missing.

#include "query/query_rewrite.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "common/errors.h"
#include "common/text.h"
#include "common/text_file.h"
#include "query/query_line.h"
#include "query/queue_record.h"

namespace kestrune {
namespace {

constexpr char kTemporaryName[] = "kestrune.tmp";
// Beside the query file, for when "kestrune.tmp" lies on another file system.
constexpr char kBesideSuffix[] = ".kestrune-new";
constexpr std::size_t kPrefixLength = 20;
constexpr std::size_t kCopyBlock = 1 << 18;

// The keyword test looks at the line's first 20 characters only.
bool IsAnnounceLine(std::string_view line) {
  return NthWord(line.substr(0, kPrefixLength), 1) == kAnnounceKeyword;
}

// Writes every line of `query` to `out`, marking the Announce lines except those the
// query reader left out for lack of room, which a later run is still to announce. Lines are
// carried whole whatever their length; each ends with carriage return and line feed.
void WriteMarkedLines(TextReader& query, const std::vector<std::uint32_t>& leftOut,
                      TextWriter& out) {
  std::string_view line;
  std::uint32_t lineNumber = 0;
  while (query.ReadLineView(line, SIZE_MAX)) {
    ++lineNumber;
    // Most lines of a query file were marked by earlier runs and go out as they came in.
    if (IsAnnounceLine(line) && !IsMarkedAnnounceLine(line) &&
        !std::binary_search(leftOut.begin(), leftOut.end(), lineNumber)) {
      out.Write(MarkAnnounceLine(line));
    } else {
      out.Write(line);
    }
    out.EndLine();
  }
}

// Closes a file opened for reading when the copy stops early.
class ReadHandle {
 public:
  ReadHandle(Platform& platform, const std::string& name) : platform_(platform), name_(name) {
    CheckIo(platform_.OpenForReading(name_, file_), "opening", name_);
  }
  ReadHandle(const ReadHandle&) = delete;
  ReadHandle& operator=(const ReadHandle&) = delete;
  ~ReadHandle() {
    if (open_) platform_.Close(file_);
  }

  // Reads the next block; false at the end of the file.
  bool Read(std::vector<char>& block, std::size_t& got) {
    CheckIo(platform_.Read(file_, block.data(), block.size(), got), "reading", name_);
    return got > 0;
  }

  void Close() {
    open_ = false;
    CheckIo(platform_.Close(file_), "closing", name_);
  }

 private:
  Platform& platform_;
  std::string name_;
  FileHandle file_ = 0;
  bool open_ = true;
};

// Creates a temporary file that an interrupt removes until it takes the query file's place;
// interrupts are held from the create to the registration.
void CreateTemporary(Platform& platform, TextWriter& file, const std::string& name) {
  InterruptsHeld held(platform);
  file.CreateGuarded(name);
  platform.RemoveOnInterrupt(name);
}

// Gives the temporary file `from` the name `to`; once it has it, an interrupt no longer
// removes `from`. Returns the rename's error number.
int ReplaceByTemporary(Platform& platform, const std::string& from, const std::string& to) {
  InterruptsHeld held(platform);
  const int error = platform.Replace(from, to);
  if (error == 0) platform.KeepOnInterrupt(from);
  return error;
}

// Copies `from` byte for byte to `to`, synced to disk, with the query file's permissions.
void CopyDurably(Platform& platform, const std::string& queryName, const std::string& from,
                 const std::string& to) {
  ReadHandle in(platform, from);
  TextWriter out(platform);
  CreateTemporary(platform, out, to);
  std::vector<char> block(kCopyBlock);
  std::size_t got = 0;
  while (in.Read(block, got)) out.Write(std::string_view(block.data(), got));
  in.Close();
  out.Sync();
  out.Close();
  CheckIo(platform.CopyPermissions(queryName, to), "copying permissions", to);
}

// Puts the finished "kestrune.tmp" in the query file's place. A rename cannot cross file
// systems; then the content is first copied beside the query file and renamed from there.
void ReplaceQueryFile(Platform& platform, const std::string& queryName) {
  const int error = ReplaceByTemporary(platform, kTemporaryName, queryName);
  if (platform.IsCrossDevice(error)) {
    const std::string beside = queryName + kBesideSuffix;
    CopyDurably(platform, queryName, kTemporaryName, beside);
    CheckIo(ReplaceByTemporary(platform, beside, queryName), "renaming", beside);
    InterruptsHeld held(platform);
    platform.KeepOnInterrupt(kTemporaryName);
    CheckIo(platform.Delete(kTemporaryName), "deleting", kTemporaryName);
  } else {
    CheckIo(error, "renaming", kTemporaryName);
  }
  CheckIo(platform.SyncDirectoryOf(queryName), "syncing the directory of", queryName);
}

}  // namespace

void RewriteQueryFile(Platform& platform, const std::string& queryName,
                      const std::vector<std::uint32_t>& leftOutLines) {
  TextReader query(platform);
  query.OpenGuarded(queryName);
  TextWriter temporary(platform);
  CreateTemporary(platform, temporary, kTemporaryName);
  WriteMarkedLines(query, leftOutLines, temporary);
  query.Close();
  // Durable before it takes the query file's place, so a power cut cannot leave the query
  // file's name on half-written data.
  temporary.Sync();
  temporary.Close();
  CheckIo(platform.CopyPermissions(queryName, kTemporaryName), "copying permissions",
          kTemporaryName);
  ReplaceQueryFile(platform, queryName);
}

}  // namespace kestrune
