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
  textEnded_ = false;
  form_ = LineEndForm::kLineFeed;
  if (open_) DecideLineEnds();
  lineEndCharacter_ = form_ == LineEndForm::kLineFeed ? kLineFeed : kCarriageReturn;
  return error;
}

bool TextReader::ReadBlock() {
  if (buffer_.size() == 0) buffer_ = PageBuffer(kBlockSize);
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
  } else if (buffer_.data()[got - 1] == kCtrlZ) {
    // The file's last byte only when nothing follows it.
    char probe = 0;
    std::size_t more = 0;
    CheckIo(platform_.ReadAt(file_, nextRead_, &probe, 1, more), "reading", name_);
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
    CheckIo(platform_.ReadAt(file_, offset, scratch.data(), scratch.size(), got), "reading", name_);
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

void TextReader::Close() {
  if (!open_) return;
  open_ = false;
  CheckIo(platform_.Close(file_), "closing", name_);
}

TextWriter::TextWriter(Platform& platform) : platform_(platform), blockSize_(kBlockSize) {}

TextWriter::~TextWriter() { Discard(); }

void TextWriter::Discard() {
  if (open_) platform_.Close(file_);
  open_ = false;
  used_ = 0;
}

void TextWriter::Start(const std::string& name) {
  name_ = name;
  // The whole block at once, not filled in: what is not written to stays out of memory.
  if (!buffer_) buffer_ = std::make_unique_for_overwrite<char[]>(blockSize_);
  used_ = 0;
  notWrittenBack_ = 0;
}

int TextWriter::Create(const std::string& name) {
  Start(name);
  const int error = platform_.CreateOrReplace(name, file_);
  open_ = error == 0;
  return error;
}

void TextWriter::CreateGuarded(const std::string& name) { CheckIo(Create(name), "creating", name); }

void TextWriter::Adopt(FileHandle file, const std::string& name) {
  Start(name);
  file_ = file;
  open_ = true;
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
  CheckIo(platform_.Write(file_, data.data(), data.size()), "writing", name_);
  CountWritten(data.size());
}

void TextWriter::CountWritten(std::size_t size) {
  notWrittenBack_ += size;
  if (notWrittenBack_ < kWriteBehind) return;
  platform_.StartWriteBack(file_);
  notWrittenBack_ = 0;
}

void TextWriter::Flush() {
  if (used_ == 0) return;
  const int error = platform_.Write(file_, buffer_.get(), used_);
  const std::size_t size = used_;
  used_ = 0;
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
