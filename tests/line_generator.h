// Generated Announce lines and query files for the property tests: well-formed lines with
// plain and quoted names, damaged lines, arbitrary bytes, and files that mix such lines with
// other lines under every kind of line end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <string_view>

#include "common/text.h"
#include "model/area_table.h"
#include "query/queue_record.h"
#include "query/queue_record_codec.h"

namespace kestrune::testing {

class LineGenerator {
 public:
  explicit LineGenerator(unsigned seed) : random_(seed) {}

  std::size_t Below(std::size_t n) {
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(random_);
  }

  // Any byte but a line end and a Ctrl-Z, which the text-file rules may take for the end of
  // a line or of the text.
  char AnyCharacter() {
    for (;;) {
      const char c = static_cast<char>(Below(256));
      if (c != '\r' && c != '\n' && c != '\x1a') return c;
    }
  }

  // Characters from `alphabet` or, now and then, any byte.
  std::string Text(std::size_t length, std::string_view alphabet) {
    std::string text;
    for (std::size_t i = 0; i < length; ++i) {
      text.push_back(Below(8) == 0 ? AnyCharacter() : alphabet[Below(alphabet.size())]);
    }
    return text;
  }

  std::string PlainName() {
    std::string name;
    const std::size_t length = 1 + Below(Below(4) == 0 ? kMaxRecordName : 12);
    while (name.size() < length) {
      const char c = AnyCharacter();
      if (c != ' ' && c != '"') name.push_back(c);
    }
    return name;
  }

  // A quoted name as the line writes it: its quotes, blanks and tabs inside, inner quotes
  // doubled.
  std::string QuotedName() {
    const std::string value = Text(Below(Below(4) == 0 ? kMaxRecordName - 1 : 12), "ab \"\t");
    std::string written = "\"";
    for (char c : value) written += c == '"' ? std::string("\"\"") : std::string(1, c);
    return written + "\"";
  }

  std::string Name() { return Below(2) == 0 ? PlainName() : QuotedName(); }

  // An area: mostly one of a few, so that areas fill; now and then a name of any shape.
  std::string Area() {
    static const char* const kAreas[] = {"UTIL", "GAMES", "<NEW>", "\"MY AREA\"", "\"<NEW>\""};
    return Below(4) == 0 ? Name() : kAreas[Below(std::size(kAreas))];
  }

  std::string Digits(std::size_t count) {
    std::string digits;
    for (std::size_t i = 0; i < count; ++i) digits.push_back(static_cast<char>('0' + Below(10)));
    return digits;
  }

  // Flags: mostly the values that matter, announced or not.
  std::string Flags() {
    static const char* const kFlags[] = {"00", "01", "02", "03", "08", "09", "64", "65", "05"};
    return Below(4) == 0 ? Digits(2) : kFlags[Below(std::size(kFlags))];
  }

  std::string Size() {
    const std::uint64_t value = std::uniform_int_distribution<std::uint64_t>(
        0, std::numeric_limits<std::int64_t>::max() >> (Below(4) * 16))(random_);
    return std::to_string(value);
  }

  // A description whose every quote follows a backslash and that does not end in one.
  std::string Description() {
    std::string text = Text(Below(400), "ab \\\"r");
    std::string kept;
    for (char c : text) {
      if (c == '"' && (kept.empty() || kept.back() != '\\')) kept.push_back('\\');
      kept.push_back(c);
    }
    while (!kept.empty() && kept.back() == '\\') kept.pop_back();
    return kept;
  }

  std::string WellFormedLine() {
    const std::string origin = Text(1 + Below(kMaxOrigin), "Oo1-");
    std::string plainOrigin;
    for (char c : origin) plainOrigin.push_back(c == ' ' ? '_' : c);
    return "Announce " + Name() + " " + Area() + " " + (Below(2) ? "+" : "-") + " " + Size() + " " +
           plainOrigin + " " + Flags() + " " + (Below(4) ? "00" : Digits(2)) + " \"" +
           Description() + "\"" + (Below(3) == 0 ? Text(Below(kMaxRecordTail + 1), "t \"") : "");
  }

  // Random bytes, blanks, quotes and digits behind the keyword, up to 10,000 characters.
  std::string ArbitraryLine() {
    std::string line = Below(4) == 0 ? "" : "Announce ";
    return line + Text(Below(10001 - line.size()), "  \"\"0123456789ab\t\\+-");
  }

  // A well-formed line with a few characters replaced, inserted or removed.
  std::string DamagedLine() {
    std::string line = WellFormedLine();
    for (std::size_t edits = 1 + Below(3); edits > 0; --edits) {
      const std::size_t at = Below(line.size());
      switch (Below(3)) {
        case 0:
          line[at] = Text(1, " \"\t0")[0];
          break;
        case 1:
          line.insert(at, 1, Text(1, " \"\t0")[0]);
          break;
        default:
          line.erase(at, 1);
      }
    }
    return line;
  }

  // `line` behind up to 30 blanks or tabs, so that its keyword may stand past the 20th
  // character and its fields shift by any number.
  std::string Indented(const std::string& line) {
    std::string indent;
    for (std::size_t n = Below(31); n > 0; --n) indent.push_back(Below(4) == 0 ? '\t' : ' ');
    return indent + line;
  }

  // A line of a query file: mostly Announce lines of every shape, some other lines.
  std::string QueryLine() {
    switch (Below(10)) {
      case 0:
        return "Poll 2:240/" + Digits(2) + " 00";
      case 1:
        return Below(3) == 0 ? "" : Indented(WellFormedLine());
      case 2:
        return DamagedLine();
      case 3:
        return "Announce " + std::string(3000 + Below(20), 'n') + " UTIL + 1 o 00 00 \"d\"";
      default:
        return WellFormedLine();
    }
  }

  // A query file of up to `lines` lines. Its line ends are CR LF, LF, both mixed, or CR
  // alone; in a file that holds an LF a line may hold a lone CR. The last line may lack its
  // line end, and a Ctrl-Z may be the file's last byte.
  std::string QueryFile(std::size_t lines) {
    const std::size_t form = Below(4);  // 0 CR LF, 1 LF, 2 mixed, 3 CR only
    std::string file;
    for (std::size_t n = 1 + Below(lines); n > 0; --n) {
      std::string line = QueryLine();
      if (form != 3 && Below(6) == 0) line.insert(Below(line.size() + 1), 1, '\r');
      file += line;
      if (n == 1 && Below(3) == 0) break;  // no line end
      switch (form) {
        case 0:
          file += "\r\n";
          break;
        case 1:
          file += "\n";
          break;
        case 2:
          file += Below(2) ? "\r\n" : "\n";
          break;
        default:
          file += "\r";
      }
    }
    if (Below(4) == 0) file += '\x1a';
    return file;
  }

 private:
  std::mt19937 random_;
};

}  // namespace kestrune::testing
