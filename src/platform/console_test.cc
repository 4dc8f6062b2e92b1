// The console: the severity of each call decides where a line goes and whether a quiet run
// shows it; every line is masked on its way out.

#include "platform/console.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kestrune {
namespace {

using Lines = std::vector<std::string>;

// The two streams, captured.
struct CapturedStreams : ConsoleStreams {
  void WriteConsoleLine(std::string_view line) override { output.emplace_back(line); }
  void WriteErrorLine(std::string_view line) override { error.emplace_back(line); }
  Lines output;
  Lines error;
};

// One line of each kind, as a run writes them.
void WriteOneOfEach(Console& console) {
  console.Progress(" - Reading .que file.");
  console.Warning(" ? Footer not found.");
  console.Warning("? Unknown keyword on string 3");
  console.Fatal("QIV/tz sourcefile not found");
  console.ErrorReport("Run-time error 5: Input/output error");
  console.Answer("Usage: kestrune [options] [configuration file]");
}

TEST(ConsoleTest, EachKindGoesWhereTheModeSays) {
  const struct {
    ConsoleMode mode;
    Lines output;
    Lines error;
  } rows[] = {
      {{false, false},
       {" - Reading .que file.", " ? Footer not found.", "? Unknown keyword on string 3",
        "QIV/tz sourcefile not found", "Usage: kestrune [options] [configuration file]"},
       {"Run-time error 5: Input/output error"}},
      // Quiet: warnings and fatal ends only, whatever their text; errors and answers in full.
      {{true, false},
       {" ? Footer not found.", "? Unknown keyword on string 3", "QIV/tz sourcefile not found",
        "Usage: kestrune [options] [configuration file]"},
       {"Run-time error 5: Input/output error"}},
      // The log on standard error leaves standard output to the announcement.
      {{false, true},
       {"Usage: kestrune [options] [configuration file]"},
       {" - Reading .que file.", " ? Footer not found.", "? Unknown keyword on string 3",
        "QIV/tz sourcefile not found", "Run-time error 5: Input/output error"}},
      {{true, true},
       {"Usage: kestrune [options] [configuration file]"},
       {" ? Footer not found.", "? Unknown keyword on string 3", "QIV/tz sourcefile not found",
        "Run-time error 5: Input/output error"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::Message() << row.mode.quiet << row.mode.toStandardError);
    CapturedStreams streams;
    Console console(streams, row.mode);
    WriteOneOfEach(console);
    EXPECT_EQ(streams.output, row.output);
    EXPECT_EQ(streams.error, row.error);
  }
}

// The severity is the call's, never the text's: a progress line that looks like a warning is
// still dropped in a quiet run, and a warning without a prefix is still shown.
TEST(ConsoleTest, SeverityComesFromTheCallNotTheText) {
  CapturedStreams streams;
  Console console(streams, ConsoleMode{true, false});
  console.Progress(" ? looks like a warning");
  console.Progress(" ! looks like a fatal end");
  console.Warning("a warning as it stands");
  console.Fatal("Exiting with errorlevel 2");
  EXPECT_EQ(streams.output, (Lines{"a warning as it stands", "Exiting with errorlevel 2"}));
}

// Every kind of line is masked: text from files never breaks a line or reaches the terminal
// as an escape sequence.
TEST(ConsoleTest, EveryKindIsMasked) {
  CapturedStreams streams;
  Console console(streams, ConsoleMode{});
  console.Progress(" - Working with query file a\x1b[2Jb");
  console.Warning(" ? No room in area A\rB");
  console.Fatal(" ! OUTFILENAME and SRCFILENAME name the same file (x\ny).");
  console.ErrorReport("Run-time error 5: I/O (reading q\x07.que)");
  console.Answer("k.cfg:1: \x7f");
  EXPECT_EQ(streams.output,
            (Lines{" - Working with query file a?[2Jb", " ? No room in area A?B",
                   " ! OUTFILENAME and SRCFILENAME name the same file (x?y).", "k.cfg:1: ?"}));
  EXPECT_EQ(streams.error, Lines{"Run-time error 5: I/O (reading q?.que)"});
}

TEST(MaskControlBytesTest, ShowsEveryControlByteAsAQuestionMark) {
  std::string everyByte;
  std::string expected;
  for (int byte = 0; byte < 256; ++byte) {
    everyByte += static_cast<char>(byte);
    expected += byte < 32 || byte == 127 ? '?' : static_cast<char>(byte);
  }
  EXPECT_EQ(MaskControlBytes(everyByte), expected);
  EXPECT_EQ(MaskControlBytes("AREA\x1b[2J\x1b]0;x\x07\r\nNEXT"), "AREA?[2J?]0;x???NEXT");
  EXPECT_EQ(MaskControlBytes(""), "");
}

}  // namespace
}  // namespace kestrune
