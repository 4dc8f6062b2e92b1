// Block-buffered text files with the program's line rules.

#include "common/text_file.h"

#include <algorithm>
#include <cstring>

#include "common/errors.h"

namespace kestrune {
namespace {

// The fuzz build sets a block of a few bytes, so that lines and line ends cross blocks.
#ifndef KESTRUNE_TEXT_BLOCK_SIZE
#define KESTRUNE_TEXT_BLOCK_SIZE (1 << 18)
#endif
constexpr std::size_t kBlockSize = KESTRUNE_TEXT_BLOCK_SIZE;
constexpr char kCarriageReturn = '\r';
constexpr char kLineFeed = '\n';
constexpr char kCtrlZ = '\x1a';

// The first `c` in [begin, stop), or stop when there is none.
const char* Find(const char* begin, const char* stop, char c) {
  const void* found = std::memchr(begin, c, static_cast<std::size_t>(stop - begin));
  return found ? static_cast<const char*>(found) : stop;
}

}  // namespace

TextReader::~TextReader() {
  if (open_) platform_.Close(file_);
}

int TextReader::Open(const std::string& name) {
  name_ = name;
  return Opened(platform_.OpenForReading(name, file_));
}

int TextReader::OpenRegular(const std::string& name) {
  name_ = name;
  return Opened(platform_.OpenRegularForReading(name, file_));
}

void TextReader::OpenGuarded(const std::string& name) { CheckIo(Open(name), "opening", name); }

int TextReader::Opened(int error) {
  open_ = error == 0;
  bufferStart_ = nextRead_ = 0;
  pos_ = end_ = textEnd_ = 0;
  textEnded_ = droppedFinalCtrlZ_ = lineFeedEnds_ = false;
  if (open_) DecideLineEnds();
  return error;
}

bool TextReader::ReadBlock() {
  if (buffer_.empty()) buffer_.resize(kBlockSize);
  std::size_t got = 0;
  CheckIo(platform_.ReadAt(file_, nextRead_, buffer_.data(), buffer_.size(), got), "reading",
          name_);
  bufferStart_ = nextRead_;
  nextRead_ += got;
  pos_ = 0;
  end_ = textEnd_ = got;
  if (got == 0) {
    textEnded_ = true;
    return false;
  }
  if (ctrlZ_ == CtrlZRule::kEndsText) {
    textEnd_ = static_cast<std::size_t>(Find(buffer_.data(), buffer_.data() + got, kCtrlZ) -
                                        buffer_.data());
    textEnded_ = textEnd_ < got;
  } else if (buffer_[got - 1] == kCtrlZ) {
    // The file's last byte only when nothing follows it.
    char probe = 0;
    std::size_t more = 0;
    CheckIo(platform_.ReadAt(file_, nextRead_, &probe, 1, more), "reading", name_);
    if (more == 0) {
      textEnd_ = got - 1;
      textEnded_ = droppedFinalCtrlZ_ = true;
    }
  }
  return true;
}

void TextReader::ScanAhead(std::uint64_t offset, bool& carriageReturn, bool& lineFeed) {
  std::vector<char> scratch(kBlockSize);
  while (!carriageReturn) {
    std::size_t got = 0;
    CheckIo(platform_.ReadAt(file_, offset, scratch.data(), scratch.size(), got), "reading", name_);
    if (got == 0) return;
    const char* stop = scratch.data() + got;
    if (ctrlZ_ == CtrlZRule::kEndsText) stop = Find(scratch.data(), stop, kCtrlZ);
    carriageReturn = Find(scratch.data(), stop, kCarriageReturn) != stop;
    lineFeed = lineFeed || Find(scratch.data(), stop, kLineFeed) != stop;
    if (stop != scratch.data() + got) return;  // the text ended at a Ctrl-Z
    offset += got;
  }
}

// A file that has a CR in its first block has CR line ends at once. Only a file whose first
// block holds none is read on, to its first CR or the end of its text.
void TextReader::DecideLineEnds() {
  ReadBlock();
  const char* begin = buffer_.data();
  const char* text = begin + textEnd_;
  bool carriageReturn = Find(begin, text, kCarriageReturn) != text;
  bool lineFeed = Find(begin, text, kLineFeed) != text;
  if (!carriageReturn && !textEnded_) ScanAhead(nextRead_, carriageReturn, lineFeed);
  lineFeedEnds_ = !carriageReturn && lineFeed;
}

bool TextReader::Fill() {
  while (pos_ >= textEnd_) {
    if (textEnded_ || !ReadBlock()) return false;
  }
  return true;
}

const char* TextReader::FindLineEnd() const {
  return Find(buffer_.data() + pos_, buffer_.data() + textEnd_,
              lineFeedEnds_ ? kLineFeed : kCarriageReturn);
}

LineEnd TextReader::PassLineEnd() {
  ++pos_;
  if (lineFeedEnds_) return LineEnd::kLf;
  if (pos_ == textEnd_ && (textEnd_ < end_ || !Fill())) return LineEnd::kCr;
  if (buffer_[pos_] != kLineFeed) return LineEnd::kCr;
  ++pos_;
  return LineEnd::kCrLf;
}

std::string_view TextReader::ReadSpilledLine(std::size_t cap, LineExtent& extent,
                                             LongLineSink* rest) {
  spill_.clear();
  std::uint64_t length = 0;
  bool showingRest = false;
  extent.end = LineEnd::kNone;  // unless a line end comes before the text ends
  while (Fill()) {
    const char* begin = buffer_.data() + pos_;
    const char* lineEnd = FindLineEnd();
    const std::size_t piece = static_cast<std::size_t>(lineEnd - begin);
    if (rest != nullptr && (showingRest || length + piece > cap)) {
      if (!showingRest) rest->Piece(spill_, extent.start);
      showingRest = true;
      if (piece > 0) rest->Piece(std::string_view(begin, piece), extent.start + length);
    }
    spill_.append(begin, std::min(cap - std::min<std::size_t>(cap, spill_.size()), piece));
    length += piece;
    pos_ += piece;
    if (lineEnd == buffer_.data() + textEnd_) continue;
    extent.end = PassLineEnd();
    break;
  }
  extent.length = length;
  return spill_;
}

bool TextReader::ReadLineView(std::string_view& line, std::size_t cap, LineExtent* extent,
                              LongLineSink* rest) {
  line = {};
  if (!Fill()) return false;
  LineExtent found;
  found.start = bufferStart_ + pos_;
  const char* begin = buffer_.data() + pos_;
  const char* lineEnd = FindLineEnd();
  const char* text = buffer_.data() + textEnd_;
  // A line whose end lies in the block, unless that end is a CR as the block's last byte,
  // whose LF may stand in the next block: that one is read through the spill.
  const bool inBlock = lineEnd != text && (lineFeedEnds_ || lineEnd + 1 != text || textEnd_ < end_);
  if (inBlock) {
    const std::size_t length = static_cast<std::size_t>(lineEnd - begin);
    line = std::string_view(begin, std::min(cap, length));
    if (rest != nullptr && length > cap) rest->Piece(std::string_view(begin, length), found.start);
    pos_ += length;
    found.length = length;
    found.end = PassLineEnd();
  } else {
    line = ReadSpilledLine(cap, found, rest);
  }
  if (extent != nullptr) *extent = found;
  return true;
}

bool TextReader::ReadLine(std::string& line, std::size_t cap) {
  std::string_view view;
  const bool read = ReadLineView(view, cap);
  line.assign(view);
  return read;
}

int TextReader::Identify(FileIdentity& identity) { return platform_.IdentifyFile(file_, identity); }

void TextReader::Close() {
  if (!open_) return;
  open_ = false;
  CheckIo(platform_.Close(file_), "closing", name_);
}

TextWriter::~TextWriter() { Discard(); }

void TextWriter::Discard() {
  if (open_) platform_.Close(file_);
  open_ = false;
  buffer_.clear();
}

int TextWriter::Create(const std::string& name) {
  name_ = name;
  buffer_.clear();
  notWrittenBack_ = 0;
  const int error = platform_.CreateOrReplace(name, file_);
  open_ = error == 0;
  return error;
}

void TextWriter::CreateGuarded(const std::string& name) { CheckIo(Create(name), "creating", name); }

void TextWriter::Adopt(FileHandle file, const std::string& name) {
  name_ = name;
  buffer_.clear();
  notWrittenBack_ = 0;
  file_ = file;
  open_ = true;
}

void TextWriter::Write(std::string_view text) {
  if (buffer_.size() + text.size() > kBlockSize) {
    Flush();
    if (text.size() >= kBlockSize) {
      WriteThrough(text);
      return;
    }
  }
  buffer_.append(text);
}

void TextWriter::WriteThrough(std::string_view data) {
  CheckIo(platform_.Write(file_, data.data(), data.size()), "writing", name_);
  CountWritten(data.size());
}

void TextWriter::CountWritten(std::size_t size) {
  notWrittenBack_ += size;
  if (notWrittenBack_ < kWriteBehind) return;
  platform_.StartWriteBack(file_);
  notWrittenBack_ = 0;
}

void TextWriter::Put(char c) {
  if (buffer_.size() >= kBlockSize) Flush();
  buffer_.push_back(c);
}

void TextWriter::EndLine() { Write("\r\n"); }

void TextWriter::Flush() {
  if (buffer_.empty()) return;
  const int error = platform_.Write(file_, buffer_.data(), buffer_.size());
  const std::size_t size = buffer_.size();
  buffer_.clear();
  CheckIo(error, "writing", name_);
  CountWritten(size);
}

void TextWriter::Sync() {
  Flush();
  CheckIo(platform_.Sync(file_), "syncing", name_);
}

void TextWriter::Close() {
  if (!open_) return;
  Flush();
  open_ = false;
  CheckIo(platform_.Close(file_), "closing", name_);
}

}  // namespace kestrune
