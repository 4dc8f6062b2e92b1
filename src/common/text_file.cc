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

// The first carriage return or Ctrl-Z in [begin, stop), or stop when there is none. Two
// memchr scans run far faster than one test of every byte for either character.
const char* FindLineEnd(const char* begin, const char* stop) {
  const void* carriageReturn = std::memchr(begin, kCarriageReturn, stop - begin);
  const char* end = carriageReturn ? static_cast<const char*>(carriageReturn) : stop;
  const void* ctrlZ = std::memchr(begin, kCtrlZ, end - begin);
  return ctrlZ ? static_cast<const char*>(ctrlZ) : end;
}

}  // namespace

TextReader::~TextReader() {
  if (open_) platform_.Close(file_);
}

int TextReader::Open(const std::string& name) {
  name_ = name;
  const int error = platform_.OpenForReading(name, file_);
  open_ = error == 0;
  pos_ = end_ = 0;
  dataEnded_ = false;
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
  return got > 0;
}

bool TextReader::AtEnd() { return !Fill() || buffer_[pos_] == kCtrlZ; }

bool TextReader::ReadLine(std::string& line, std::size_t cap) {
  line.clear();
  if (AtEnd()) return false;
  while (Fill()) {
    const char* begin = buffer_.data() + pos_;
    const char* stop = buffer_.data() + end_;
    const char* lineEnd = FindLineEnd(begin, stop);
    const std::size_t room = cap - std::min(cap, line.size());
    line.append(begin, std::min(room, static_cast<std::size_t>(lineEnd - begin)));
    pos_ += static_cast<std::size_t>(lineEnd - begin);
    if (lineEnd == stop) continue;
    if (*lineEnd == kCtrlZ) return true;  // the Ctrl-Z stays: the text ends there
    ++pos_;                               // the carriage return
    if (Fill() && buffer_[pos_] == kLineFeed) ++pos_;
    return true;
  }
  return true;  // a last line without a line end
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
  const int error = platform_.CreateOrReplace(name, file_);
  open_ = error == 0;
  return error;
}

void TextWriter::CreateGuarded(const std::string& name) { CheckIo(Create(name), "creating", name); }

void TextWriter::Write(std::string_view text) {
  if (buffer_.size() + text.size() > kBlockSize) {
    Flush();
    if (text.size() >= kBlockSize) {
      CheckIo(platform_.Write(file_, text.data(), text.size()), "writing", name_);
      return;
    }
  }
  buffer_.append(text);
}

void TextWriter::Put(char c) {
  if (buffer_.size() >= kBlockSize) Flush();
  buffer_.push_back(c);
}

void TextWriter::EndLine() { Write("\r\n"); }

void TextWriter::Flush() {
  if (buffer_.empty()) return;
  const int error = platform_.Write(file_, buffer_.data(), buffer_.size());
  buffer_.clear();
  CheckIo(error, "writing", name_);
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
