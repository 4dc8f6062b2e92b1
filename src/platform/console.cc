// The console: the severity, quiet mode and where it is about, the log's stream, the log file
// and the masking of control characters.

#include "platform/console.h"

#include <algorithm>
#include <cstddef>

#include "platform/utf8.h"

namespace kestrune {
namespace {

unsigned char ByteAt(std::string_view text, std::size_t at) {
  return static_cast<unsigned char>(text[at]);
}

}  // namespace

std::string MaskControlBytes(std::string_view text, LoneHighBytes lone) {
  // Most text is printable ASCII throughout, and is taken whole.
  const auto printable = [](char c) { return c >= 32 && c < 127; };
  const std::size_t first = static_cast<std::size_t>(
      std::find_if_not(text.begin(), text.end(), printable) - text.begin());
  std::string result(text.substr(0, first));
  if (first == text.size()) return result;
  result.reserve(text.size());
  for (std::size_t at = first; at < text.size();) {
    const unsigned char byte = ByteAt(text, at);
    if (byte < 0x80) {
      result += byte < 32 || byte == 127 ? '?' : text[at];
      ++at;
      continue;
    }
    const std::size_t length = Utf8SequenceLength(text, at);
    if (length == 0) {
      // A C1 control byte, or a letter of a code page; above 0x9F another character set's.
      result += byte <= 0x9F && lone == LoneHighBytes::kControls ? '?' : text[at];
      ++at;
    } else if (byte == 0xC2 && ByteAt(text, at + 1) <= 0x9F) {
      result += '?';  // U+0080 to U+009F
      at += length;
    } else {
      result.append(text.substr(at, length));
      at += length;
    }
  }
  return result;
}

void Console::StartUp(std::string_view line, std::string_view configurationName) {
  Log(line, configurationName);
  if (!mode_.quiet) Write(line, mode_.toStandardError);
}

void Console::Progress(std::string_view line) {
  Log(line);
  if (!mode_.quiet) Write(line, mode_.toStandardError);
}

void Console::Warning(std::string_view line) {
  Log(line);
  Keep(line, mode_.toStandardError);
}

void Console::Fatal(std::string_view line) {
  Log(line);
  Keep(line, mode_.toStandardError);
}

void Console::ErrorReport(std::string_view line) {
  Log(line);
  Keep(line, true);
}

void Console::Answer(std::string_view line) { Write(line, false); }

void Console::Where(std::string_view line) {
  if (mode_.quiet) where_.emplace_back(line);
}

void Console::Log(std::string_view line, std::string_view label) {
  if (log_ == nullptr) return;
  const std::string failure =
      log_->Record(MaskControlBytes(line, lone_), MaskControlBytes(label, lone_));
  if (!failure.empty()) Keep(failure, true);
}

void Console::Keep(std::string_view line, bool onStandardError) {
  for (const std::string& where : where_) Write(where, onStandardError);
  where_.clear();
  Write(line, onStandardError);
}

void Console::Write(std::string_view line, bool onStandardError) {
  const std::string masked = MaskControlBytes(line, lone_);
  if (onStandardError) {
    streams_.WriteErrorLine(masked);
  } else {
    streams_.WriteConsoleLine(masked);
  }
}

}  // namespace kestrune
