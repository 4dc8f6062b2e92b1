// Marking the query file. The file belongs to the processor: every line is at every moment
// either as it was or marked, nothing else in it changes, and it keeps its owner, group,
// links and identity on the normal path, where only the marked digits are written into the
// file itself. The full rewrite replaces the file in one atomic rename.

#include "query/query_rewrite.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/errors.h"
#include "common/text_file.h"
#include "query/queue_record.h"

namespace kestrune {
namespace {

// Marks are read back together, in one piece of at most kReadBackWindow bytes, while each
// lies less than kReadBackGap behind the one before; marks further apart are read alone, so
// that nothing between them is read again.
constexpr std::size_t kReadBackWindow = 64 * 1024;
constexpr std::size_t kReadBackGap = 4 * 1024;

// Closes a file opened here when the marking stops early, ignoring a failure.
class OpenFile {
 public:
  OpenFile(Platform& platform, FileHandle file, const std::string& name)
      : platform_(platform), file_(file), name_(name) {}
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  ~OpenFile() {
    if (open_) platform_.Close(file_);
  }
  FileHandle handle() const { return file_; }
  void Close() {
    open_ = false;
    CheckIo(platform_.Close(file_), "closing", name_);
  }
  // Closes the file once its marks are synced: a failure is noted in `late`.
  void CloseAfterTheMarks(std::vector<LateFailure>& late) {
    open_ = false;
    if (const int error = platform_.Close(file_); error != 0) {
      late.push_back({error, "closing", name_});
    }
  }

 private:
  Platform& platform_;
  FileHandle file_;
  const std::string& name_;
  bool open_ = true;
};

// True when every mark's digit still stands in the file as it was read.
bool DigitsAsRead(Platform& platform, OpenFile& file, const std::string& name,
                  const std::vector<QueueMark>& marks) {
  std::vector<char> window;
  for (auto first = marks.begin(); first != marks.end();) {
    auto last = first;
    while (std::next(last) != marks.end() &&
           std::next(last)->offset - first->offset < kReadBackWindow &&
           std::next(last)->offset - last->offset < kReadBackGap) {
      ++last;
    }
    window.resize(static_cast<std::size_t>(last->offset - first->offset + 1));
    std::size_t got = 0;
    CheckIo(platform.ReadAt(file.handle(), first->offset, window.data(), window.size(), got),
            "reading", name);
    for (auto mark = first; mark != std::next(last); ++mark) {
      const auto at = static_cast<std::size_t>(mark->offset - first->offset);
      if (at >= got || window[at] != mark->digit) return false;
    }
    first = std::next(last);
  }
  return true;
}

// Sets the marks in the file itself. False, with nothing written, when the file is not the
// one that was read or cannot be opened for writing: then the full rewrite takes over.
bool MarkInPlace(Platform& platform, const std::string& name, const QueryScan& scan,
                 std::vector<LateFailure>& late) {
  FileHandle handle = 0;
  if (platform.OpenForUpdate(name, handle) != 0) return false;
  OpenFile file(platform, handle, name);
  FileIdentity identity;
  CheckIo(platform.IdentifyFile(handle, identity), "identifying", name);
  std::uint64_t size = 0;
  CheckIo(platform.SizeOf(handle, size), "asking the size of", name);
  if (identity != scan.file.identity || size < scan.file.size ||
      !DigitsAsRead(platform, file, name, scan.marks)) {
    file.Close();
    return false;
  }
  // One byte a mark: writing a byte damages no other byte of the file.
  for (const QueueMark& mark : scan.marks) {
    const char marked = MarkedDigit(mark.digit);
    CheckIo(platform.WriteAt(handle, mark.offset, &marked, 1), "writing", name);
  }
  CheckIo(platform.Sync(handle), "syncing", name);
  file.CloseAfterTheMarks(late);
  return true;
}

// Writes the characters of one line to the new file, with the line's mark set in them when
// the line starts where the marked line started.
class MarkingCopier final : public LongLineSink {
 public:
  explicit MarkingCopier(TextWriter& out) : out_(out) {}

  // Makes ready for the next line, whose mark is `mark` (null when it has none).
  void NextLine(const QueueMark* mark) {
    mark_ = mark;
    firstPiece_ = true;
  }

  void Piece(std::string_view characters, std::uint64_t offset) override {
    if (firstPiece_ && mark_ != nullptr && mark_->lineStart != offset) mark_ = nullptr;
    firstPiece_ = false;
    if (mark_ == nullptr || mark_->offset < offset || mark_->offset - offset >= characters.size()) {
      out_.Write(characters);
      return;
    }
    const auto at = static_cast<std::size_t>(mark_->offset - offset);
    out_.Write(characters.substr(0, at));
    out_.Put(characters[at] == mark_->digit ? MarkedDigit(mark_->digit) : characters[at]);
    out_.Write(characters.substr(at + 1));
  }

 private:
  TextWriter& out_;
  const QueueMark* mark_ = nullptr;
  bool firstPiece_ = true;
};

// Copies every line of `query` to `out` with its line end made the file's own. A line of
// the codec's length or less is held whole; a longer one goes through in pieces.
void WriteMarkedLines(TextReader& query, const std::vector<QueueMark>& marks, TextWriter& out) {
  const std::string_view lineEnd = query.HasLineFeedEnds() ? "\n" : "\r\n";
  MarkingCopier copier(out);
  auto next = marks.begin();
  std::string_view line;
  LineExtent extent;
  for (std::uint32_t lineNumber = 1;; ++lineNumber) {
    while (next != marks.end() && next->lineNumber < lineNumber) ++next;
    copier.NextLine(next != marks.end() && next->lineNumber == lineNumber ? &*next : nullptr);
    if (!query.ReadLineView(line, kMaxRecordLine, &extent, &copier)) break;
    if (extent.length <= kMaxRecordLine) copier.Piece(line, extent.start);
    out.Write(lineEnd);
  }
}

// The new content's file beside the query file. It is removed again, also by an interrupt,
// until it has taken the query file's place.
class NewQueryFile {
 public:
  // Interrupts are held from the create to the registration, so that an interrupt comes
  // either before the file exists or when it is registered.
  NewQueryFile(Platform& platform, const std::string& target)
      : platform_(platform), out_(platform) {
    InterruptsHeld held(platform);
    FileHandle file = 0;
    CheckIo(platform.CreateTemporaryBeside(target, file, name_), "creating a file beside", target);
    out_.Adopt(file, name_);
    platform.RemoveOnInterrupt(name_);
  }
  NewQueryFile(const NewQueryFile&) = delete;
  NewQueryFile& operator=(const NewQueryFile&) = delete;
  ~NewQueryFile() {
    if (placed_) return;
    out_.Discard();
    platform_.Delete(name_);
    platform_.KeepOnInterrupt(name_);
  }

  const std::string& name() const { return name_; }
  TextWriter& out() { return out_; }
  // The file now has the query file's name; its own name is gone.
  void Placed() {
    placed_ = true;
    platform_.KeepOnInterrupt(name_);
  }

 private:
  Platform& platform_;
  std::string name_;
  TextWriter out_;
  bool placed_ = false;
};

}  // namespace

std::vector<LateFailure> RewriteQueryFile(Platform& platform, const std::string& queryName,
                                          const std::vector<QueueMark>& marks) {
  std::string target;
  CheckIo(platform.ResolveLinks(queryName, target), "following the links of", queryName);
  TextReader query(platform, CtrlZRule::kOnlyAsLastByte);
  CheckIo(query.OpenRegular(target), "opening", target);
  NewQueryFile replacement(platform, target);
  WriteMarkedLines(query, marks, replacement.out());
  query.Close();
  // Durable before it takes the query file's place, so that a power cut cannot leave the
  // query file's name on half-written data.
  replacement.out().Sync();
  replacement.out().Close();
  CheckIo(platform.CopyOwnerAndPermissions(target, replacement.name()),
          "copying owner and permissions to", replacement.name());
  CheckIo(platform.Replace(replacement.name(), target), "renaming", replacement.name());
  replacement.Placed();
  if (const int error = platform.SyncDirectoryOf(target); error != 0) {
    return {{error, "syncing the directory of", target}};
  }
  return {};
}

std::vector<LateFailure> MarkQueryFile(Platform& platform, const std::string& queryName,
                                       const QueryScan& scan) {
  std::vector<LateFailure> late;
  if (scan.file.uniformLineEnds) {
    // Nothing to set leaves such a file exactly as a rewrite would.
    if (scan.marks.empty() || MarkInPlace(platform, queryName, scan, late)) return late;
  }
  return RewriteQueryFile(platform, queryName, scan.marks);
}

}  // namespace kestrune
