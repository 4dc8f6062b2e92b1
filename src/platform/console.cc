// The console: the severity, quiet mode, the log's stream and the masking of control bytes.

#include "platform/console.h"

namespace kestrune {

std::string MaskControlBytes(std::string_view text) {
  std::string result(text);
  for (char& c : result) {
    // Where char is signed, byte 0xC3 would compare as -61 and be masked; as unsigned 195 it
    // passes, so UTF-8 text stays whole.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 32 || byte == 127) c = '?';
  }
  return result;
}

void Console::Progress(std::string_view line) {
  // Tested here rather than in Log, which Warning and Fatal share.
  if (!mode_.quiet) Log(line);
}

void Console::Warning(std::string_view line) { Log(line); }

void Console::Fatal(std::string_view line) { Log(line); }

void Console::ErrorReport(std::string_view line) {
  // Bypasses Log and so must mask the line itself, as Answer does.
  streams_.WriteErrorLine(MaskControlBytes(line));
}

void Console::Answer(std::string_view line) { streams_.WriteConsoleLine(MaskControlBytes(line)); }

void Console::Log(std::string_view line) {
  const std::string masked = MaskControlBytes(line);
  if (mode_.toStandardError) {
    streams_.WriteErrorLine(masked);
  } else {
    streams_.WriteConsoleLine(masked);
  }
}

}  // namespace kestrune
