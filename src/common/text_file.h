// Text files as the program reads and writes them.
//
// Reading. A UTF-8 byte-order mark (EF BB BF, as some editors save) at the very start of an
// operator's file is skipped; the query file's bytes are the processor's and all read. A line
// feed (LF) ends a line, and a carriage return (CR) right before it belongs to
// the line end. A CR that no LF follows ends a line only in a file that holds no LF at all
// (the CR-only form); in any other file it is an ordinary character. So CR LF, LF and mixed
// files read alike, and a stray CR inside a line of such a file hides no line. A Ctrl-Z ends
// the text, or, under the query file's rule, only when it is the file's very last byte
// (anywhere else it is an ordinary character). A last line without a line end is still a
// line.
// Writing: every line ends with CR LF, or with the line end the caller names.
// Both work in large blocks.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/page_buffer.h"
#include "platform/platform.h"

namespace kestrune {

// How a line ended in the file.
enum class LineEnd : std::uint8_t {
  kNone,  // the text ended: a last line without a line end
  kCrLf,
  kCr,
  kLf,
};

// Where a line stood in the file and how it ended.
struct LineExtent {
  std::uint64_t start = 0;   // offset of its first character
  std::uint64_t length = 0;  // its characters, the line end not counted
  LineEnd end = LineEnd::kNone;
};

// What ends a text besides the end of the data.
enum class CtrlZRule {
  kEndsText,        // the first Ctrl-Z ends the text; nothing behind it is read
  kOnlyAsLastByte,  // the query file: only a Ctrl-Z that is the file's last byte
};

// What a byte-order mark (EF BB BF) at the very start of a file is.
enum class ByteOrderMarkRule {
  kSkipped,  // the operator's files: no part of the first line
  kKept,     // the query file: the first three bytes of its first line
};

// Reads one text file line by line. Read and close failures stop the run (IoErrorStop);
// the open is left to the caller to test, since some missing files are only warnings. Only
// regular files are read, opened by name: the files a run reads it never writes.
class TextReader {
 public:
  // The query file's rule for Ctrl-Z keeps a byte-order mark too, unless told otherwise: both
  // are the rules of the processor's file.
  explicit TextReader(Platform& platform, CtrlZRule ctrlZ = CtrlZRule::kEndsText)
      : TextReader(platform, ctrlZ,
                   ctrlZ == CtrlZRule::kEndsText ? ByteOrderMarkRule::kSkipped
                                                 : ByteOrderMarkRule::kKept) {}
  TextReader(Platform& platform, CtrlZRule ctrlZ, ByteOrderMarkRule byteOrderMark)
      : platform_(platform), ctrlZ_(ctrlZ), byteOrderMark_(byteOrderMark) {}
  TextReader(const TextReader&) = delete;
  TextReader& operator=(const TextReader&) = delete;

  // Opens `name`, which must be a regular file (links followed); returns 0 or an error
  // number. Pipes, devices and directories fail at once. Reading the start of the file to
  // tell its line ends stops the run on failure.
  int OpenRegular(const std::string& name);

  // Reads the next line into `line`, a view valid until the next call on this reader that
  // keeps at most `cap` characters; the rest of the line and its line end are passed over.
  // `extent`, when given, tells where the whole line stood. Returns false at the end of the
  // text. The usual case, a line whose line end lies in the block at hand, is told here in
  // the header, so that a reader of many short lines pays no call for it.
  bool ReadLineView(std::string_view& line, std::size_t cap, LineExtent* extent = nullptr) {
    const std::size_t at = pos_;
    const char* const begin = buffer_.data() + at;
    const void* found =
        at < textEnd_ ? std::memchr(begin, lineEndCharacter_, textEnd_ - at) : nullptr;
    if (found == nullptr) return ReadLineBeyondBlock(line, cap, extent);
    const auto end = static_cast<const char*>(found);
    std::uint64_t length = static_cast<std::uint64_t>(end - begin);
    pos_ = at + static_cast<std::size_t>(length) + 1;
    const LineEnd how = PassedLineEnd(length, length > 0 ? end[-1] : '\0');
    if (extent != nullptr) *extent = {bufferStart_ + at, length, how};
    line = std::string_view(begin, std::min<std::size_t>(cap, static_cast<std::size_t>(length)));
    return true;
  }
  // The lines whose line ends lie in the block at hand, handed out one after the other as
  // they stand there: each line's characters, and in a file of LF line ends the CR of a CR
  // LF at its end. For a reader that looks at the start of nearly every line and needs the
  // rest of few (FinishLineInBlock): the block's bounds stay at hand from line to line. The
  // reader moves past the lines handed out when they are given back (MovePast); until then
  // nothing but FinishLineInBlock reads from it. The next line then does not end in the
  // block, or the text is at its end: ReadLineView reads it.
  class BlockLines {
   public:
    // The next line into `raw`; false, moving nowhere, when no further line ends in the
    // block. Its line end is looked for behind its first `clear` characters, which must be
    // known to be no line end, and which the text ahead holds (see Ahead).
    bool Next(std::string_view& raw, std::size_t clear = 0) {
      if (clear == 0 && at_ >= end_) return false;
      const char* const from = at_ + clear;
      const void* found = std::memchr(from, lineEnd_, static_cast<std::size_t>(end_ - from));
      if (found == nullptr) return false;
      const auto stop = static_cast<const char*>(found);
      raw = std::string_view(at_, static_cast<std::size_t>(stop - at_));
      at_ = stop + 1;
      return true;
    }
    // The text from the next line's first character to the end of the block's text, for a
    // look at the line before its end is found.
    std::string_view Ahead() const {
      return std::string_view(at_, static_cast<std::size_t>(end_ - at_));
    }

   private:
    friend class TextReader;
    BlockLines(const char* at, const char* end, char lineEnd)
        : at_(at), end_(end), lineEnd_(lineEnd) {}
    const char* at_;
    const char* end_;
    char lineEnd_;
  };
  BlockLines LinesInBlock() const {
    const char* const data = buffer_.data();
    return {data + std::min(pos_, textEnd_), data + textEnd_, lineEndCharacter_};
  }
  // Moves past the lines that `lines`, taken from this reader since its last read, handed out.
  void MovePast(const BlockLines& lines) {
    pos_ = std::max(pos_, static_cast<std::size_t>(lines.at_ - buffer_.data()));
  }
  // A line that BlockLines gave as `raw`, as ReadLineView would have given it: at
  // most `cap` of its characters in `line`, without a CR of its line end, and in `extent`
  // where it stood. Valid until the next read.
  void FinishLineInBlock(std::string_view raw, std::size_t cap, std::string_view& line,
                         LineExtent& extent) const {
    std::uint64_t length = raw.size();
    const LineEnd how = PassedLineEnd(length, raw.empty() ? '\0' : raw.back());
    extent = {bufferStart_ + static_cast<std::uint64_t>(raw.data() - buffer_.data()), length, how};
    line = raw.substr(0, std::min<std::size_t>(cap, static_cast<std::size_t>(length)));
  }
  // As ReadLineView, into a string of its own.
  bool ReadLine(std::string& line, std::size_t cap);

  // Closes the file; a failure stops the run.
  void Close();

  // True when the file opened last began with a byte-order mark that was skipped.
  bool ByteOrderMarkSkipped() const { return byteOrderMarkSkipped_; }

 private:
  // What ends the file's lines: LF (with a CR right before it), or CR in the CR-only form.
  enum class LineEndForm : std::uint8_t { kLineFeed, kCarriageReturn };

  void Opened();
  // Reads the first block and tells the file's line ends. Only when the block holds no LF
  // does it read on: to the end of a first line longer than the block, and, when a CR that
  // no LF follows comes before any LF, to the file's first LF or the end of its text.
  void DecideLineEnds();
  // Moves past a byte-order mark at the start of the text, once the line ends are told.
  void SkipByteOrderMark();
  // What FindAhead looks for: an LF, or an LF or a CR.
  enum class LineEndsSought { kLineFeed, kAnyLineEnd };
  // Reads the text from `offset` on, without keeping it, for its first character of `sought`;
  // returns that byte and leaves its offset in `at`, or returns 0 when the text holds none.
  char FindAhead(std::uint64_t offset, LineEndsSought sought, std::uint64_t& at);
  // Reads the block at nextRead_ into buffer_; false at the end of the data.
  bool ReadBlock();
  // Makes at least one unread character of the text available; false at the end of it.
  bool Fill();
  // The first line end character at or behind pos_ in the block's text, or its end.
  const char* FindLineEnd() const;
  // Moves past the line end character at pos_ and tells how the line of `length`
  // characters, the last of them `last`, ends; a CR that belongs to the line end is taken
  // off `length`.
  LineEnd PassLineEnd(std::uint64_t& length, char last) {
    ++pos_;
    return PassedLineEnd(length, last);
  }
  // How the line of `length` characters, the last of them `last`, ends; a CR that belongs
  // to the line end is taken off `length`.
  LineEnd PassedLineEnd(std::uint64_t& length, char last) const {
    if (form_ == LineEndForm::kCarriageReturn) return LineEnd::kCr;
    if (length == 0 || last != '\r') return LineEnd::kLf;
    --length;
    return LineEnd::kCrLf;
  }
  // ReadLineView for a line that does not lie wholly in the block at hand, and at the end of
  // a block.
  bool ReadLineBeyondBlock(std::string_view& line, std::size_t cap, LineExtent* extent);
  // Gathers into spill_ a line that does not lie wholly in the current block.
  std::string_view ReadSpilledLine(std::size_t cap, LineExtent& extent);

  Platform& platform_;
  CtrlZRule ctrlZ_;
  ByteOrderMarkRule byteOrderMark_;
  bool byteOrderMarkSkipped_ = false;
  std::string name_;
  File file_;
  LineEndForm form_ = LineEndForm::kLineFeed;
  char lineEndCharacter_ = '\n';   // the character that ends a line in form_
  PageBuffer buffer_;              // empty until the first block is read
  std::uint64_t bufferStart_ = 0;  // the file offset of buffer_.data()[0]
  std::uint64_t nextRead_ = 0;     // the file offset of the next block
  std::size_t pos_ = 0;
  std::size_t end_ = 0;      // the block's bytes
  std::size_t textEnd_ = 0;  // where the text ends in the block: end_, or at a Ctrl-Z
  bool textEnded_ = false;   // no text follows the block's
  std::string spill_;
};

inline constexpr std::size_t kWriteBehind = std::size_t{8} << 20;

// Writes one text file through a block buffer. Every failure stops the run (IoErrorStop);
// what was written before the failure stays in the file. Each time another kWriteBehind
// bytes have gone to the system, the platform is asked to start writing them to disk, so
// that a large file is mostly on disk already when it is synced. The file comes open
// (Adopt); a writer with none (Drop) takes the text and keeps none of it.
class TextWriter {
 public:
  TextWriter();
  TextWriter(const TextWriter&) = delete;
  TextWriter& operator=(const TextWriter&) = delete;
  ~TextWriter();  // closes a file still open without flushing, ignoring errors

  // Writes into `file`, open for writing under the name `name`; the writer closes it.
  void Adopt(File file, const std::string& name);
  // Takes every text written from here on and drops it: for sections whose lines and
  // warnings are wanted but not their text.
  void Drop();

  // Both kept in the header for the usual case, text that fits in the block buffer. An
  // announcement is written in many short pieces, so that a piece of up to 32 characters is
  // copied here, without a call.
  void Write(std::string_view text) {
    const std::size_t size = text.size();
    if (used_ + size > blockSize_) {
      WriteBeyondBlock(text);
      return;
    }
    char* const to = buffer_.get() + used_;
    used_ += size;
    if (size > 32) {
      std::memcpy(to, text.data(), size);
    } else if (size >= 16) {  // two pieces of 16 that overlap where the text is shorter
      std::memcpy(to, text.data(), 16);
      std::memcpy(to + size - 16, text.data() + size - 16, 16);
    } else if (size >= 8) {
      std::memcpy(to, text.data(), 8);
      std::memcpy(to + size - 8, text.data() + size - 8, 8);
    } else {
      for (std::size_t i = 0; i < size; ++i) to[i] = text[i];
    }
  }
  void Put(char c) {
    if (used_ >= blockSize_) Flush();
    buffer_[used_++] = c;
  }
  // Writes the bytes of `from` (open for reading) from its start to its end, a block at a
  // time through this writer's buffer; a failed read stops the run, naming `fromName`.
  void WriteContentOf(const File& from, const std::string& fromName);
  // Ends the current line with carriage return and line feed.
  void EndLine() {
    if (used_ + 2 > blockSize_) {
      WriteBeyondBlock("\r\n");
      return;
    }
    buffer_[used_] = '\r';
    buffer_[used_ + 1] = '\n';
    used_ += 2;
  }
  // Hands everything buffered to the operating system.
  void Flush();
  // Flushes and makes the file's content durable on disk.
  void Sync();
  // Flushes and closes the file.
  void Close();
  // The file being written, open until Close or Discard.
  const File& file() const { return file_; }
  // Closes the file without writing what is buffered, ignoring a failure: for a file that
  // is given up.
  void Discard();

 private:
  // Makes the writer ready for the file `name`, just created or adopted.
  void Start(const std::string& name);
  // Write for text that does not fit in what is left of the block buffer.
  void WriteBeyondBlock(std::string_view text);
  // Hands `data` to the system unbuffered.
  void WriteThrough(std::string_view data);
  // Counts `size` bytes handed to the system and gives the write-back hint when due.
  void CountWritten(std::size_t size);

  std::string name_;
  File file_;
  bool dropping_ = false;  // no file: what is written goes nowhere
  std::size_t blockSize_;  // what the buffer holds before it is handed to the system
  // The block buffer, blockSize_ characters while a file is open, of which the first used_
  // wait to be handed to the system.
  std::unique_ptr<char[]> buffer_;
  std::size_t used_ = 0;
  std::size_t notWrittenBack_ = 0;  // bytes handed to the system since the last hint
};

}  // namespace kestrune
