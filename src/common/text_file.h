// Text files as the program reads and writes them. Reading: a carriage return ends a line, a
// line feed right behind it belongs to the line end, a lone line feed is an ordinary
// character, a Ctrl-Z ends the text, and a last line without a line end is still a line.
// Writing: every line ends with carriage return and line feed. Both work in large blocks.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace kestrune {

// Reads one text file line by line. Read and close failures stop the run (IoErrorStop);
// the open is left to the caller to test, since some missing files are only warnings.
class TextReader {
 public:
  explicit TextReader(Platform& platform) : platform_(platform) {}
  TextReader(const TextReader&) = delete;
  TextReader& operator=(const TextReader&) = delete;
  ~TextReader();  // closes a file still open, ignoring errors

  // Opens `name` for reading; returns 0 or the system's error number.
  int Open(const std::string& name);
  // Opens `name`; a failure stops the run.
  void OpenGuarded(const std::string& name);

  // True when no further line can be read: the data has ended, or a Ctrl-Z stands next.
  bool AtEnd();
  // Reads the next line into `line`, keeping at most `cap` characters and skipping the rest
  // of the line and its line end. Returns false, leaving `line` empty, at the end of the text.
  bool ReadLine(std::string& line, std::size_t cap);
  // As ReadLine, but hands the line out as a view that stays valid until the next call on
  // this reader. A line that lies wholly in the current block is not copied.
  bool ReadLineView(std::string_view& line, std::size_t cap);

  // Closes the file; a failure stops the run.
  void Close();

 private:
  // Makes at least one unread byte available; false at the end of the data.
  bool Fill();
  // The first carriage return or Ctrl-Z at or behind pos_ in the block, or the block's end.
  const char* FindLineEnd() const;
  // Consumes the line feed behind a carriage return that ended the previous block.
  void SkipPendingLineFeed();
  // Moves past the line end at pos_: a carriage return with the line feed right behind it,
  // or nothing for a Ctrl-Z, which stays to end the text.
  void PassLineEnd();
  // Gathers into spill_ a line that runs past the end of the current block.
  std::string_view ReadSpilledLine(std::size_t cap);

  Platform& platform_;
  std::string name_;
  FileHandle file_ = 0;
  bool open_ = false;
  std::vector<char> buffer_;
  std::size_t pos_ = 0;
  std::size_t end_ = 0;
  std::size_t textEnd_ = 0;  // the block's first Ctrl-Z, or end_ when it holds none
  bool dataEnded_ = false;
  // A carriage return was the last byte of a block; a line feed first in the next belongs
  // to it.
  bool lineFeedPending_ = false;
  std::string spill_;
};

inline constexpr std::size_t kWriteBehind = std::size_t{8} << 20;

// Writes one text file through a block buffer. Every failure stops the run (IoErrorStop);
// what was written before the failure stays in the file. Each time another kWriteBehind
// bytes have gone to the system, the platform is asked to start writing them to disk, so
// that a large file is mostly on disk already when it is synced.
class TextWriter {
 public:
  explicit TextWriter(Platform& platform) : platform_(platform) {}
  TextWriter(const TextWriter&) = delete;
  TextWriter& operator=(const TextWriter&) = delete;
  ~TextWriter();  // closes a file still open without flushing, ignoring errors

  // Creates `name` (an existing file is emptied); returns 0 or the system's error number.
  int Create(const std::string& name);
  // Creates `name`; a failure stops the run.
  void CreateGuarded(const std::string& name);
  // Writes to the standard output instead of a named file; a failure stops the run.
  void OpenStandardOutputGuarded();

  void Write(std::string_view text);
  void Put(char c);
  // Ends the current line with carriage return and line feed.
  void EndLine();
  // Hands everything buffered to the operating system.
  void Flush();
  // Flushes and makes the file's content durable on disk.
  void Sync();
  // Flushes and closes the file.
  void Close();

 private:
  // Hands `data` to the system unbuffered.
  void WriteThrough(std::string_view data);
  // Counts `size` bytes handed to the system and gives the write-back hint when due.
  void CountWritten(std::size_t size);

  Platform& platform_;
  std::string name_;
  FileHandle file_ = 0;
  bool open_ = false;
  std::string buffer_;
  std::size_t notWrittenBack_ = 0;  // bytes handed to the system since the last hint
};

}  // namespace kestrune
