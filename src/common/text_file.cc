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

// The first carriage return in [begin, stop), or stop when there is none.
const char* FindCarriageReturn(const char* begin, const char* stop) {
  const void* found = std::memchr(begin, kCarriageReturn, static_cast<std::size_t>(stop - begin));
  return found ? static_cast<const char*>(found) : stop;
}

}  // namespace

TextReader::~TextReader() {
  if (open_) platform_.Close(file_);
}

int TextReader::Open(const std::string& name) {
  name_ = name;
  const int error = platform_.OpenForReading(name, file_);
  open_ = error == 0;
  pos_ = end_ = textEnd_ = 0;
  dataEnded_ = false;
  lineFeedPending_ = false;
  return error;
}

void TextReader::OpenGuarded(const std::string& name) { CheckIo(Open(name), "opening", name); }

bool TextReader::Fill() {
  if (pos_ < end_) return true;
  if (dataEnded_) return false;
  if (buffer_.empty()) buffer_.resize(kBlockSize);
  std::size_t got = 0;
  CheckIo(platform_.Read(file_, buffer_.data(), buffer_.size(), got), "reading", name_);
  pos_ = 0;
  end_ = got;
  dataEnded_ = got == 0;
  const void* ctrlZ = std::memchr(buffer_.data(), kCtrlZ, got);
  textEnd_ =
      ctrlZ ? static_cast<std::size_t>(static_cast<const char*>(ctrlZ) - buffer_.data()) : got;
  return got > 0;
}

// The block was searched for a Ctrl-Z once when it was read; a line ends at the first
// carriage return before that.
const char* TextReader::FindLineEnd() const {
  return FindCarriageReturn(buffer_.data() + pos_, buffer_.data() + textEnd_);
}

void TextReader::SkipPendingLineFeed() {
  if (!lineFeedPending_) return;
  lineFeedPending_ = false;
  if (Fill() && buffer_[pos_] == kLineFeed) ++pos_;
}

bool TextReader::AtEnd() {
  SkipPendingLineFeed();
  return !Fill() || buffer_[pos_] == kCtrlZ;
}

void TextReader::PassLineEnd() {
  if (buffer_[pos_] == kCtrlZ) return;
  ++pos_;  // the carriage return
  if (pos_ == end_) {
    lineFeedPending_ = true;  // the next block tells; reading it now would end the view
  } else if (buffer_[pos_] == kLineFeed) {
    ++pos_;
  }
}

std::string_view TextReader::ReadSpilledLine(std::size_t cap) {
  spill_.clear();
  while (Fill()) {
    const char* begin = buffer_.data() + pos_;
    const char* lineEnd = FindLineEnd();
    const std::size_t room = cap - std::min(cap, spill_.size());
    spill_.append(begin, std::min(room, static_cast<std::size_t>(lineEnd - begin)));
    pos_ += static_cast<std::size_t>(lineEnd - begin);
    if (lineEnd == buffer_.data() + end_) continue;
    PassLineEnd();
    break;
  }
  return spill_;  // at the end of the data: a last line without a line end
}

bool TextReader::ReadLineView(std::string_view& line, std::size_t cap) {
  line = {};
  if (AtEnd()) return false;
  const char* begin = buffer_.data() + pos_;
  const char* lineEnd = FindLineEnd();
  if (lineEnd == buffer_.data() + end_) {
    line = ReadSpilledLine(cap);
    return true;
  }
  const std::size_t length = static_cast<std::size_t>(lineEnd - begin);
  line = std::string_view(begin, std::min(cap, length));
  pos_ += length;
  PassLineEnd();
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

TextWriter::~TextWriter() {
  if (open_) platform_.Close(file_);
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

void TextWriter::OpenStandardOutputGuarded() {
  name_ = "standard output";
  buffer_.clear();
  notWrittenBack_ = 0;
  const int error = platform_.OpenStandardOutput(file_);
  open_ = error == 0;
  CheckIo(error, "opening", name_);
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
