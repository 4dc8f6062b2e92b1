// Marking the query file. The file belongs to the processor: every line is at every moment
// either as it was or marked, and nothing else in it changes. On the normal path, where only
// the marked digits are written into the file itself, it keeps its owner, group, links and
// identity; the full rewrite replaces the file in one atomic rename.

#include "query/query_rewrite.h"

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/errors.h"
#include "common/numbers.h"
#include "common/replacement_file.h"
#include "common/text_file.h"
#include "query/queue_record.h"

namespace kestrune {
namespace {

// The lines of the marks are read back in batches, each in one piece of at most
// kReadBackWindow bytes, while each line begins less than a page (kReadBackGap) behind the
// digit of the one before: a read costs about as much as copying a page, so lines further
// apart are read in pieces of their own, and little between them is read again. The window
// holds any mark's line up to its digit. (The fuzz build makes the window and the rewrite's
// pieces small, so that batches and pieces end between and within the lines of the marks.)
#ifndef KESTRUNE_READ_BACK_WINDOW
#define KESTRUNE_READ_BACK_WINDOW (256 * 1024)
#endif
constexpr std::size_t kReadBackWindow = KESTRUNE_READ_BACK_WINDOW;
static_assert(kReadBackWindow >= kMaxRecordLine);
constexpr std::size_t kReadBackGap = 4 * 1024;
// The rewrite copies the file in pieces of this size.
#ifndef KESTRUNE_COPY_BLOCK_SIZE
#define KESTRUNE_COPY_BLOCK_SIZE (256 * 1024)
#endif
constexpr std::size_t kCopyBlock = KESTRUNE_COPY_BLOCK_SIZE;
// How often the rewrite looks for bytes appended during its copy before it renames.
constexpr int kAppendLooks = 8;

// A file opened here for the marking, with the name its reports give it; it closes itself
// when the marking stops early, ignoring a failure.
struct OpenFile {
  File file;
  std::string name;

  // Closes the file once its marks are synced: a failure is noted in `late`.
  void CloseAfterTheMarks(std::vector<IoErrorStop>& late) {
    if (const int error = file.Close(); error != 0) late.push_back({error, "closing", name});
  }
};

// Reads the bytes of `file` from `offset` on into `data` (its size asked), as many as there
// are; returns how many were read.
std::size_t ReadFully(const OpenFile& file, std::uint64_t offset, std::span<char> data) {
  std::size_t filled = 0;
  while (filled < data.size()) {
    std::size_t got = 0;
    CheckIo(file.file.ReadAt(offset + filled, data.data() + filled, data.size() - filled, got),
            "reading", file.name);
    if (got == 0) break;
    filled += got;
  }
  return filled;
}

// The size of `file` now.
std::uint64_t SizeNow(const OpenFile& file) {
  FileStatus status;
  CheckIo(file.file.Status(status), "asking the size of", file.name);
  return status.size;
}

// The marks to set, in file order, and the file as it was read, which holds their lines.
struct Marking {
  QueryFileAsRead asRead;
  std::span<const QueueMark> marks;
};

// Bytes of the file as it is now, from the offset `start` on.
struct FilePiece {
  std::string_view bytes;
  std::uint64_t start = 0;

  std::uint64_t end() const { return start + bytes.size(); }
};

// The part of `mark`'s line, from its first character to the digit, that falls into `piece`
// is there as it was read. The piece holds at least one character of the line up to the
// digit.
bool SameAsRead(const QueryFileAsRead& asRead, const QueueMark& mark, const FilePiece& piece) {
  const std::uint64_t from = std::max(mark.lineStart, piece.start);
  const auto length = static_cast<std::size_t>(std::min(DigitOffset(mark) + 1, piece.end()) - from);
  return piece.bytes.substr(static_cast<std::size_t>(from - piece.start), length) ==
         MarkAsRead(asRead, mark).substr(static_cast<std::size_t>(from - mark.lineStart), length);
}

// The marks from `first` on whose lines are read back in one piece with it.
std::span<const QueueMark>::iterator EndOfBatch(std::span<const QueueMark>::iterator first,
                                                std::span<const QueueMark>::iterator end) {
  auto last = first;
  while (std::next(last) != end) {
    const QueueMark& next = *std::next(last);
    if (next.lineStart - DigitOffset(*last) >= kReadBackGap ||
        DigitOffset(next) + 1 - first->lineStart > kReadBackWindow) {
      break;
    }
    ++last;
  }
  return std::next(last);
}

// Sets the marks in the file itself, open for update: each batch of marks is read back in one
// piece, and each digit is written whose line the file still holds as it was read. Right
// before a batch's writes the file's size is looked at again: a digit that a file cut short
// since the read back no longer reaches is not written, so that no write lands past the end.
// One byte a mark: writing a byte damages no other byte of the file. Returns how many marks
// the file no longer reached.
std::uint64_t MarkInPlace(const OpenFile& file, const Marking& marking) {
  const std::span<const QueueMark> marks = marking.marks;
  std::vector<char> window(kReadBackWindow);
  std::uint64_t notReached = 0;
  for (auto first = marks.begin(); first != marks.end();) {
    const auto end = EndOfBatch(first, marks.end());
    const std::uint64_t start = first->lineStart;
    const auto size = static_cast<std::size_t>(DigitOffset(*std::prev(end)) + 1 - start);
    const std::size_t got = ReadFully(file, start, std::span(window).first(size));
    const FilePiece piece{std::string_view(window.data(), got), start};
    const std::uint64_t reached = std::min(piece.end(), SizeNow(file));
    for (auto mark = first; mark != end; ++mark) {
      const std::uint64_t digit = DigitOffset(*mark);
      if (digit >= reached) {
        ++notReached;
        continue;
      }
      if (!SameAsRead(marking.asRead, *mark, piece)) continue;
      const char marked = MarkedDigit(DigitAsRead(*mark));
      CheckIo(file.file.WriteAt(digit, &marked, 1), "writing", file.name);
    }
    first = end;
  }
  CheckIo(file.file.Sync(), "syncing", file.name);
  return notReached;
}

// The warning of a marking that found the file shorter than it was read.
std::string ShrankWarning(const std::string& name, std::uint64_t notReached) {
  if (notReached == 0) return "";
  return " ? The query file " + name + " shrank during the run: " + CountText(notReached, "line") +
         " past its new end left unmarked.";
}

// How far a copy went, and how many of its marks lay past the file's end.
struct Copied {
  std::uint64_t offset = 0;
  std::uint64_t notReached = 0;
};

// Copies the bytes of `from` between `offset` and its end into `out`, with the digit of each
// of the marks (none before `offset`) set where the file still holds the mark's line as it
// was read. A line that runs across two pieces of the copy is compared piece by piece.
// Returns the offset up to which the file was copied, and how many marks a file cut short
// since it was read no longer reached.
Copied CopyMarked(const OpenFile& from, std::uint64_t offset, const Marking& marking,
                  TextWriter& out) {
  const std::span<const QueueMark> marks = marking.marks;
  std::vector<char> block(kCopyBlock);
  auto mark = marks.begin();
  bool intact = true;  // the part of the mark's line seen so far is as it was read
  for (;;) {
    const std::size_t got = ReadFully(from, offset, block);
    if (got == 0) return {offset, static_cast<std::uint64_t>(marks.end() - mark)};
    const FilePiece piece{std::string_view(block.data(), got), offset};
    const std::string_view bytes = piece.bytes;
    const std::uint64_t end = piece.end();
    std::size_t written = 0;
    for (; mark != marks.end() && mark->lineStart < end; ++mark, intact = true) {
      const std::uint64_t digit = DigitOffset(*mark);
      intact = intact && SameAsRead(marking.asRead, *mark, piece);
      if (digit >= end) break;  // the line goes on in the next piece
      const auto at = static_cast<std::size_t>(digit - offset);
      out.Write(bytes.substr(written, at - written));
      out.Put(intact ? MarkedDigit(bytes[at]) : bytes[at]);
      written = at + 1;
    }
    out.Write(bytes.substr(written));
    offset = end;
  }
}

// Copies what `query` gained since `copied`, until a look finds nothing new, so that lines
// appended after the copy reached its end reach the new file too. Returns the offset copied
// to.
std::uint64_t CopyAppended(const OpenFile& query, std::uint64_t copied, TextWriter& out) {
  for (int look = 0; look < kAppendLooks; ++look) {
    if (SizeNow(query) <= copied) break;
    copied = CopyMarked(query, copied, Marking{}, out).offset;
  }
  return copied;
}

}  // namespace

MarkingReport RewriteQueryFile(FilePlace queryFile, const QueryFileAsRead& asRead,
                               std::span<const QueueMark> marks) {
  const std::string name = queryFile.reached;
  OpenFile query{File(), name};
  CheckIo(queryFile.directory.Open(queryFile.leaf, OpenMode::kReadRegular, query.file), "opening",
          name);
  ReplacementFile replacement(std::move(queryFile), "creating a file beside");
  TextWriter& out = replacement.out();
  const Copied marked = CopyMarked(query, 0, Marking{asRead, marks}, out);
  const std::uint64_t copied = marked.offset;
  const std::string warning = ShrankWarning(name, marked.notReached);
  out.Flush();
  // On the open files, never by name: whatever takes either name meanwhile is not touched.
  FileStatus old;
  CheckIo(query.file.Status(old), "copying owner and permissions to", replacement.name());
  CheckIo(replacement.file().GiveAccess(old.access), "copying owner and permissions to",
          replacement.name());
  // Durable before it takes the query file's place, so that a power cut cannot leave the
  // query file's name on half-written data.
  out.Sync();
  // A last look right before the rename, for lines appended meanwhile.
  if (CopyAppended(query, copied, out) != copied) out.Sync();
  CheckIo(query.file.Close(), "closing", name);
  if (const int error = replacement.RenameIntoPlace(); error != 0) {
    return {{{error, "syncing the directory of", name}}, warning};
  }
  return {{}, warning};
}

MarkingReport MarkQueryFile(FilePlace queryFile, const QueryFileAsRead& asRead,
                            std::span<const QueueMark> marks) {
  if (marks.empty()) return {};
  OpenFile file{File(), queryFile.reached};
  if (queryFile.directory.Open(queryFile.leaf, OpenMode::kUpdateRegular, file.file) != 0) {
    return RewriteQueryFile(std::move(queryFile), asRead, marks);
  }
  MarkingReport report;
  report.warning = ShrankWarning(file.name, MarkInPlace(file, Marking{asRead, marks}));
  file.CloseAfterTheMarks(report.lateFailures);
  return report;
}

}  // namespace kestrune
