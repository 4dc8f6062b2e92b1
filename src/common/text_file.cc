// Block-buffered text files with the program's line rules.

#include "common/text_file.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <utility>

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
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// The first `c` in [begin, stop), or stop when there is none.
const char* Find(const char* begin, const char* stop, char c) {
  const void* found = std::memchr(begin, c, static_cast<std::size_t>(stop - begin));
  return found ? static_cast<const char*>(found) : stop;
}

}  // namespace

int TextReader::OpenRegular(const std::string& name) {
  name_ = name;
  file_.Discard();
  const int error = OpenToRead(platform_, name, file_);
  Opened();
  return error;
}

void TextReader::Opened() {
  bufferStart_ = nextRead_ = 0;
  pos_ = end_ = textEnd_ = 0;
  textEnded_ = false;
  form_ = LineEndForm::kLineFeed;
  byteOrderMarkSkipped_ = false;
  if (file_.IsOpen()) DecideLineEnds();
  if (file_.IsOpen() && byteOrderMark_ == ByteOrderMarkRule::kSkipped) SkipByteOrderMark();
  lineEndCharacter_ = form_ == LineEndForm::kLineFeed ? kLineFeed : kCarriageReturn;
}

bool TextReader::ReadBlock() {
  if (buffer_.size() == 0) buffer_ = PageBuffer(kBlockSize);
  std::size_t got = 0;
  CheckIo(file_.ReadAt(nextRead_, buffer_.data(), buffer_.size(), got), "reading", name_);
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
  } else if (buffer_.data()[got - 1] == kCtrlZ) {
    // The file's last byte only when nothing follows it.
    char probe = 0;
    std::size_t more = 0;
    CheckIo(file_.ReadAt(nextRead_, &probe, 1, more), "reading", name_);
    if (more == 0) {
      textEnd_ = got - 1;
      textEnded_ = true;
    }
  }
  return true;
}

char TextReader::FindAhead(std::uint64_t offset, LineEndsSought sought, std::uint64_t& at) {
  std::vector<char> scratch(kBlockSize);
  for (;;) {
    std::size_t got = 0;
    CheckIo(file_.ReadAt(offset, scratch.data(), scratch.size(), got), "reading", name_);
    if (got == 0) return 0;
    const char* begin = scratch.data();
    const char* stop = begin + got;
    if (ctrlZ_ == CtrlZRule::kEndsText) stop = Find(begin, stop, kCtrlZ);
    const char* found = Find(begin, stop, kLineFeed);
    if (sought == LineEndsSought::kAnyLineEnd) {
      found = Find(begin, found, kCarriageReturn);
    }
    if (found != stop) {
      at = offset + static_cast<std::uint64_t>(found - begin);
      return *found;
    }
    if (stop != begin + got) return 0;  // the text ended at a Ctrl-Z
    offset += got;
  }
}

// An LF in the first block, the usual case, decides at once. (A final Ctrl-Z of the query
// file is no LF or CR, so what lies behind the text never matters here.)
void TextReader::DecideLineEnds() {
  ReadBlock();
  const char* begin = buffer_.data();
  const char* text = begin + textEnd_;
  if (Find(begin, text, kLineFeed) != text) return;
  const char* carriageReturn = Find(begin, text, kCarriageReturn);
  std::uint64_t firstEnd = bufferStart_ + static_cast<std::uint64_t>(carriageReturn - begin);
  if (carriageReturn == text) {
    // No line end in the whole first block: a first line longer than it, or a file of one
    // line without a line end.
    if (textEnded_ ||
        FindAhead(nextRead_, LineEndsSought::kAnyLineEnd, firstEnd) != kCarriageReturn) {
      return;
    }
  }
  // A CR before any LF: the file is an LF file when an LF follows anywhere, right behind
  // that CR included.
  std::uint64_t lineFeed = 0;
  if (FindAhead(firstEnd + 1, LineEndsSought::kLineFeed, lineFeed) == 0) {
    form_ = LineEndForm::kCarriageReturn;
  }
}

// The first block holds the mark whole unless it is shorter than the mark while the text goes
// on (a short read, or the fuzz build's blocks of a few bytes): the mark's bytes are then read
// on their own, and the reading starts again behind them. The mark holds no line end and no
// Ctrl-Z, so the line ends told from the first block stand.
void TextReader::SkipByteOrderMark() {
  const std::string_view text(buffer_.data(), textEnd_);
  if (text.size() >= kByteOrderMark.size()) {
    if (!text.starts_with(kByteOrderMark)) return;
    pos_ = kByteOrderMark.size();
    byteOrderMarkSkipped_ = true;
    return;
  }
  if (textEnded_ || !kByteOrderMark.starts_with(text)) return;
  char start[kByteOrderMark.size()];
  std::size_t have = 0;
  while (have < sizeof start) {
    std::size_t got = 0;
    CheckIo(file_.ReadAt(have, start + have, sizeof start - have, got), "reading", name_);
    if (got == 0) return;
    have += got;
  }
  if (std::string_view(start, sizeof start) != kByteOrderMark) return;
  nextRead_ = kByteOrderMark.size();
  ReadBlock();
  byteOrderMarkSkipped_ = true;
}

bool TextReader::Fill() {
  while (pos_ >= textEnd_) {
    if (textEnded_ || !ReadBlock()) return false;
  }
  return true;
}

const char* TextReader::FindLineEnd() const {
  return Find(buffer_.data() + pos_, buffer_.data() + textEnd_, lineEndCharacter_);
}

std::string_view TextReader::ReadSpilledLine(std::size_t cap, LineExtent& extent) {
  spill_.clear();
  std::uint64_t length = 0;
  char last = 0;
  extent.end = LineEnd::kNone;  // unless a line end comes before the text ends
  while (Fill()) {
    const char* begin = buffer_.data() + pos_;
    const char* lineEnd = FindLineEnd();
    const std::size_t piece = static_cast<std::size_t>(lineEnd - begin);
    spill_.append(begin, std::min(cap - std::min<std::size_t>(cap, spill_.size()), piece));
    if (piece > 0) last = lineEnd[-1];
    length += piece;
    pos_ += piece;
    if (lineEnd == buffer_.data() + textEnd_) continue;
    extent.end = PassLineEnd(length, last);
    if (spill_.size() > length) spill_.resize(static_cast<std::size_t>(length));
    break;
  }
  extent.length = length;
  return spill_;
}

bool TextReader::ReadLineBeyondBlock(std::string_view& line, std::size_t cap, LineExtent* extent) {
  line = {};
  if (!Fill()) return false;
  LineExtent found;
  found.start = bufferStart_ + pos_;
  const char* begin = buffer_.data() + pos_;
  const char* lineEnd = FindLineEnd();
  if (lineEnd != buffer_.data() + textEnd_) {
    std::uint64_t length = static_cast<std::uint64_t>(lineEnd - begin);
    pos_ += static_cast<std::size_t>(length);
    found.end = PassLineEnd(length, length > 0 ? lineEnd[-1] : '\0');
    found.length = length;
    line = std::string_view(begin, std::min<std::size_t>(cap, static_cast<std::size_t>(length)));
  } else {
    line = ReadSpilledLine(cap, found);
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

void TextReader::Close() { CheckIo(file_.Close(), "closing", name_); }

TextWriter::TextWriter() : blockSize_(kBlockSize) {}

TextWriter::~TextWriter() { Discard(); }

void TextWriter::Discard() {
  file_.Discard();
  used_ = 0;
}

void TextWriter::Start(const std::string& name) {
  name_ = name;
  // The whole block at once, not filled in: what is not written to stays out of memory.
  if (!buffer_) buffer_ = std::make_unique_for_overwrite<char[]>(blockSize_);
  used_ = 0;
  notWrittenBack_ = 0;
}

void TextWriter::Adopt(File file, const std::string& name) {
  Start(name);
  file_ = std::move(file);
  dropping_ = false;
}

void TextWriter::Drop() {
  Start("");
  file_.Discard();
  dropping_ = true;
}

void TextWriter::WriteBeyondBlock(std::string_view text) {
  Flush();
  if (text.size() >= kBlockSize) {
    WriteThrough(text);
    return;
  }
  std::copy(text.begin(), text.end(), buffer_.get());
  used_ = text.size();
}

void TextWriter::WriteThrough(std::string_view data) {
  if (dropping_) return;
  CheckIo(file_.Write(data.data(), data.size()), "writing", name_);
  CountWritten(data.size());
}

void TextWriter::CountWritten(std::size_t size) {
  notWrittenBack_ += size;
  if (notWrittenBack_ < kWriteBehind) return;
  file_.StartWriteBack();
  notWrittenBack_ = 0;
}

void TextWriter::Flush() {
  if (used_ == 0) return;
  const std::size_t size = std::exchange(used_, 0);
  if (dropping_) return;
  const int error = file_.Write(buffer_.get(), size);
  CheckIo(error, "writing", name_);
  CountWritten(size);
}

void TextWriter::WriteContentOf(const File& from, const std::string& fromName) {
  for (std::uint64_t offset = 0;;) {
    Flush();
    std::size_t got = 0;
    CheckIo(from.ReadAt(offset, buffer_.get(), blockSize_, got), "reading", fromName);
    if (got == 0) return;
    used_ = got;
    offset += got;
  }
}

void TextWriter::Sync() {
  Flush();
  if (!dropping_) CheckIo(file_.Sync(), "syncing", name_);
}

void TextWriter::Close() {
  if (!file_.IsOpen()) return;
  Flush();
  CheckIo(file_.Close(), "closing", name_);
}

}  // namespace kestrune
