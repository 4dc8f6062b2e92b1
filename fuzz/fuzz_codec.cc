// Fuzz target: the queue record codec and the reading of a line. Any line may be parsed and
// formatted without reading or writing out of bounds; the quick check of the common shape
// finds what the codec finds; the quick reading of a line agrees with the full reading
// wherever it says it does; marking changes at most the flags digits that the reading
// takes, and the marked line is read the same way. A well-formed line built from the input
// comes back exactly through the codec, and marking it changes only the units digit of its
// flags. The reader's first look at either line agrees with the whole reading.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "fuzz_property.h"
#include "memory_platform.h"
#include "model/area_table.h"
#include "query/line_reading.h"
#include "query/queue_record.h"
#include "query/queue_record_codec.h"

using kestrune::fuzzing::Require;

namespace {

// A name as the codec stores it (a quoted value with its quotes, inner quotes single) and as
// the line writes it (inner quotes doubled). At most 100 characters as stored.
void MakeName(FuzzedDataProvider& input, std::string& line) {
  std::string text = input.ConsumeRandomLengthString(98);
  if (input.ConsumeBool()) {
    line += '"';
    for (char c : text) {
      line += c;
      if (c == '"') line += '"';
    }
    line += '"';
    return;
  }
  std::string plain;
  for (char c : text) {
    if (c != ' ' && c != '"') plain += c;
  }
  line += plain.empty() ? "x" : plain;
}

// A word without blanks, of 1 to `most` characters.
std::string MakeWord(FuzzedDataProvider& input, std::size_t most) {
  std::string word;
  for (char c : input.ConsumeRandomLengthString(most)) {
    if (c != ' ') word += c;
  }
  return word.empty() ? "o" : word;
}

std::string TwoDigits(unsigned value) {
  return std::string{static_cast<char>('0' + value / 10), static_cast<char>('0' + value % 10)};
}

// A description that closes at its closing quote: a quote inside it follows a backslash, and
// it does not end with a backslash.
std::string MakeDescription(FuzzedDataProvider& input) {
  std::string text;
  for (char c : input.ConsumeRandomLengthString(2600)) {
    if (c == '"' && (text.empty() || text.back() != '\\')) text += '\\';
    text += c;
  }
  if (!text.empty() && text.back() == '\\') text += 'x';
  return text;
}

// The line as marking leaves it: the units digit of the flags that its reading takes, with
// bit 0 set.
std::string Marked(const std::string& line) {
  std::string marked = line;
  const std::size_t at = kestrune::ReadQueryLineInFull(line, line.size()).flagsDigitAt;
  if (at != kestrune::kNoFlagsDigit) marked[at] = kestrune::MarkedDigit(line[at]);
  return marked;
}

bool SameSpan(kestrune::FieldSpan a, kestrune::FieldSpan b) {
  return a.at == b.at && a.length == b.length;
}

bool SameLook(kestrune::FirstLook a, kestrune::FirstLook b) {
  return a.announcedBefore() == b.announcedBefore() && a.usual() == b.usual() &&
         a.blanks() == b.blanks();
}

// The reader's first look at the line that `held` begins, `length` characters long, whose
// whole reading is `full`: alike with every scan of the window, with the CR of its line end
// and ahead of its end with the text behind it; a line it tells announced before is one by
// the whole reading, and any other is read from the look as without it.
void CheckFirstLook(std::string_view held, std::size_t length, const kestrune::LineReading& full) {
  using kestrune::LookAtLine;
  const kestrune::FirstLook look = LookAtLine<kestrune::ScanLineWindow>(held);
  Require(SameLook(look, LookAtLine<kestrune::ScanLineWindowByWords>(held)) &&
              (!kestrune::HasWideWindowScan() ||
               SameLook(look, LookAtLine<kestrune::ScanLineWindowWide>(held))),
          "every scan of the window gives the same look");
  // (A line that ends with a CR of its own looks, with that of its line end, like one with a
  // control character, and tells nothing.)
  const std::string withLineEnd = std::string(held) + "\r";
  const kestrune::FirstLook withCr = LookAtLine(withLineEnd);
  Require(SameLook(look, withCr) ||
              (held.ends_with('\r') && !withCr.announcedBefore() && !withCr.usual()),
          "the CR of the line end changes no look");
  const std::string ahead = withLineEnd + "\nAnnounce a UTIL + 1 o 01 00 \"" + std::string(80, 'd');
  const kestrune::FirstLook lookedAhead = LookAtLine(ahead);
  if (lookedAhead.announcedBefore() || lookedAhead.usual()) {
    Require(held.size() >= kestrune::kLookedAt && SameLook(look, lookedAhead),
            "a look ahead that tells anything read the line's own characters only");
  }
  if (look.announcedBefore()) {
    Require(full.kind != kestrune::LineKind::kOther && kestrune::IsAnnouncedBefore(full.flags),
            "a line told announced before at sight is so by the whole reading");
    return;
  }
  kestrune::LineReading without;
  kestrune::LineReading with;
  const kestrune::LineKind kind =
      kestrune::ReadQueryLine(held, length, kestrune::ReadingDepth::kDueLines, without);
  Require(kestrune::ReadQueryLine(held, length, kestrune::ReadingDepth::kDueLines, look, with) ==
                  kind &&
              with.flags == without.flags && with.flagsDigitAt == without.flagsDigitAt &&
              SameSpan(with.fileName, without.fileName) &&
              SameSpan(with.areaTag, without.areaTag) && with.newArea == without.newArea &&
              with.plusMark == without.plusMark && with.statusZero == without.statusZero &&
              SameSpan(with.origin, without.origin),
          "a line read from its look is read as without it");
}

void CheckArbitraryLine(const std::string& line) {
  const kestrune::QueueRecord record = kestrune::ParseAnnounceLine(line);
  Require(record.fileName.size() <= kestrune::kMaxRecordName, "file name within 100");
  Require(record.areaName.size() <= kestrune::kMaxRecordName, "area name within 100");
  Require(record.origin.size() <= kestrune::kMaxOrigin, "origin within 23");
  Require(record.tail.size() <= kestrune::kMaxRecordTail, "tail within 255");
  Require(record.description.size() <= kestrune::kMaxRecordLine, "description bounded");
  const std::string formatted = kestrune::FormatAnnounceLine(record);
  Require(formatted.size() <= kestrune::kMaxRecordLine,
          "a formatted line holds at most 3001 characters");

  kestrune::ExactFields quick;
  kestrune::ExactFields codec;
  const bool exact = kestrune::FindExactFields(line, quick);
  Require(exact == kestrune::FindExactFieldsThroughCodec(line, codec),
          "the quick check of the common shape agrees with the codec");
  Require(!exact || formatted == line, "an exact line comes back exactly");
  if (exact) {
    Require(SameSpan(quick.fileName, codec.fileName) && SameSpan(quick.areaName, codec.areaName) &&
                SameSpan(quick.mark, codec.mark) && SameSpan(quick.size, codec.size) &&
                SameSpan(quick.origin, codec.origin) && SameSpan(quick.flags, codec.flags) &&
                SameSpan(quick.status, codec.status) &&
                SameSpan(quick.description, codec.description),
            "the quick check finds the fields where the codec does");
  }

  // The reading with the reading way of the usual shape reads as the whole reading does.
  const std::string_view held = std::string_view(line).substr(0, kestrune::kMaxRecordLine);
  const kestrune::LineReading full = kestrune::ReadQueryLineInFull(held, line.size());
  kestrune::LineReading reading;
  const kestrune::LineKind due =
      kestrune::ReadQueryLine(held, line.size(), kestrune::ReadingDepth::kDueLines, reading);
  if (due == kestrune::LineKind::kAnnouncedBefore) {
    Require(kestrune::IsAnnouncedBefore(full.flags) && reading.flags == full.flags &&
                reading.flagsDigitAt == full.flagsDigitAt,
            "a line told announced before is announced before by the whole reading");
  }
  if (due == kestrune::LineKind::kDueToFinish) {
    Require(!kestrune::IsAnnouncedBefore(full.flags) && reading.flags == full.flags &&
                reading.flagsDigitAt == full.flagsDigitAt &&
                SameSpan(reading.fileName, full.fileName) &&
                SameSpan(reading.areaTag, full.areaTag) && reading.newArea == full.newArea &&
                reading.plusMark == full.plusMark && reading.statusZero == full.statusZero &&
                SameSpan(reading.origin, full.origin),
            "a due line read as far as its filing needs takes what the whole reading takes");
    kestrune::FinishQueryLine(held, line.size(), reading);
    Require(reading.kind == full.kind && reading.size == full.size &&
                SameSpan(reading.description, full.description) &&
                SameSpan(reading.badEntry, full.badEntry),
            "the finished reading is the whole reading");
  }
  CheckFirstLook(held, line.size(), full);
  kestrune::ReadQueryLine(held, line.size(), kestrune::ReadingDepth::kWhole, reading);
  Require(reading.kind == full.kind, "both readings take the line for the same kind");
  if (full.kind != kestrune::LineKind::kOther) {
    Require(reading.flags == full.flags && reading.flagsDigitAt == full.flagsDigitAt &&
                SameSpan(reading.fileName, full.fileName) &&
                SameSpan(reading.areaTag, full.areaTag) && reading.newArea == full.newArea &&
                reading.plusMark == full.plusMark && reading.statusZero == full.statusZero &&
                reading.size == full.size && SameSpan(reading.origin, full.origin) &&
                SameSpan(reading.description, full.description) &&
                SameSpan(reading.badEntry, full.badEntry),
            "both readings find every part of the line in the same place");
  }

  const std::string marked = Marked(line);
  Require(marked.size() == line.size(), "marking keeps the line's length");
  std::size_t changed = line.size();
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (marked[i] == line[i]) continue;
    Require(changed == line.size(), "marking changes one character at most");
    changed = i;
  }
  if (changed != line.size()) {
    Require(changed >= 1 && line[changed - 1] >= '0' && line[changed - 1] <= '9',
            "the changed character is the units digit of a two-digit field");
    Require(line[changed] >= '0' && line[changed] <= '8' && (line[changed] - '0') % 2 == 0 &&
                marked[changed] == line[changed] + 1,
            "marking sets bit 0 of an even flags value");
    const kestrune::LineReading before = kestrune::ReadQueryLineInFull(line, line.size());
    const kestrune::LineReading after = kestrune::ReadQueryLineInFull(marked, marked.size());
    Require(after.kind == before.kind && after.flags == (before.flags | 1) &&
                after.flagsDigitAt == before.flagsDigitAt,
            "the marked line is read the same way, with its flags marked");
  }
}

void CheckWellFormedLine(FuzzedDataProvider& input) {
  std::string line = "Announce ";
  MakeName(input, line);
  line += ' ';
  MakeName(input, line);
  line += input.ConsumeBool() ? " + " : " - ";
  line += std::to_string(input.ConsumeIntegral<std::int64_t>() &
                         std::numeric_limits<std::int64_t>::max());
  line += ' ' + MakeWord(input, 23) + ' ';
  const unsigned flags = input.ConsumeIntegralInRange<unsigned>(0, 99);
  const std::size_t flagsAt = line.size();
  line += TwoDigits(flags) + ' ';
  line += TwoDigits(input.ConsumeIntegralInRange<unsigned>(0, 99));
  line += " \"" + MakeDescription(input) + '"';
  line += input.ConsumeRandomLengthString(255);
  if (line.size() > kestrune::kMaxRecordLine) return;

  CheckFirstLook(line, line.size(), kestrune::ReadQueryLineInFull(line, line.size()));
  const kestrune::QueueRecord record = kestrune::ParseAnnounceLine(line);
  Require(record.flags == flags, "the flags are read from their two digits");
  Require(kestrune::FormatAnnounceLine(record) == line, "a well-formed line comes back exactly");
  std::string expected = line;
  expected.replace(flagsAt, 2, TwoDigits(flags | 1));
  Require(Marked(line) == expected, "marking sets bit 0 of the flags only");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  CheckArbitraryLine(std::string(reinterpret_cast<const char*>(data), size));
  FuzzedDataProvider input(data, size);
  CheckWellFormedLine(input);
  return 0;
}
