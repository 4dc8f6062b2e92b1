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

// A quiet run shows the lines that say where it is once, right before the first line it
// keeps, on that line's stream; a later one before the next line kept. Without quiet they are
// not shown: the progress log says as much.
TEST(ConsoleTest, QuietRunSaysWhereBeforeItsFirstKeptLine) {
  const auto writeRun = [](Console& console) {
    console.Where(" - Working with configuration file a.cfg");
    console.Progress(" - Working with query file qiv.que");
    console.Where(" - Working with query file qiv.que");
    console.Progress(" - Reading .que file.");
    console.ErrorReport("Run-time error 5: Input/output error");
    console.Warning(" ? Footer not found.");
  };
  const struct {
    ConsoleMode mode;
    Lines output;
    Lines error;
  } rows[] = {
      {{false, false},
       {" - Working with query file qiv.que", " - Reading .que file.", " ? Footer not found."},
       {"Run-time error 5: Input/output error"}},
      {{true, false},
       {" ? Footer not found."},
       {" - Working with configuration file a.cfg", " - Working with query file qiv.que",
        "Run-time error 5: Input/output error"}},
      {{true, true},
       {},
       {" - Working with configuration file a.cfg", " - Working with query file qiv.que",
        "Run-time error 5: Input/output error", " ? Footer not found."}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::Message() << row.mode.quiet << row.mode.toStandardError);
    CapturedStreams streams;
    Console console(streams, row.mode);
    writeRun(console);
    EXPECT_EQ(streams.output, row.output);
    EXPECT_EQ(streams.error, row.error);
  }
  // Named after a line was kept: shown before the next one.
  CapturedStreams streams;
  Console console(streams, ConsoleMode{true, false});
  console.Where(" - Working with configuration file a.cfg");
  console.Warning("? Unknown keyword on string 3");
  console.Where(" - Working with query file qiv.que");
  console.Fatal(" ! Template file not found. Exiting");
  console.Fatal("Exiting with errorlevel 3");
  EXPECT_EQ(streams.output,
            (Lines{" - Working with configuration file a.cfg", "? Unknown keyword on string 3",
                   " - Working with query file qiv.que", " ! Template file not found. Exiting",
                   "Exiting with errorlevel 3"}));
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

// Each byte alone: no byte from 0x80 on is valid UTF-8 by itself, so 0x80 to 0x9F are C1
// controls, and 0xA0 to 0xFF another character set's letters, which pass.
TEST(MaskControlBytesTest, ShowsEveryControlByteAsAQuestionMark) {
  for (int byte = 0; byte < 256; ++byte) {
    const std::string alone(1, static_cast<char>(byte));
    const bool control = byte < 32 || byte == 127 || (byte >= 0x80 && byte <= 0x9F);
    EXPECT_EQ(MaskControlBytes("a" + alone + "b"), control ? "a?b" : "a" + alone + "b") << byte;
  }
  EXPECT_EQ(MaskControlBytes("AREA\x1b[2J\x1b]0;x\x07\r\nNEXT"), "AREA?[2J?]0;x???NEXT");
  EXPECT_EQ(MaskControlBytes(""), "");
}

// C1 controls in UTF-8 are one character, shown as one "?"; every other valid UTF-8 character
// passes whole, also where its bytes lie in 0x80 to 0x9F.
TEST(MaskControlBytesTest, C1ControlsInUtf8AndAsBytes) {
  const struct {
    const char* what;
    std::string text;
    std::string shown;
  } rows[] = {
      {"CSI as a byte",
       "a\x9B"
       "2Jb",
       "a?2Jb"},
      {"CSI in UTF-8",
       "a\xC2\x9B"
       "2Jb",
       "a?2Jb"},
      {"NEL in UTF-8", "x\xC2\x85y", "x?y"},
      {"U+0080 and U+009F", "\xC2\x80\xC2\x9F", "??"},
      {"no-break space U+00A0", "\xC2\xA0", "\xC2\xA0"},
      {"e acute", "caf\xC3\xA9", "caf\xC3\xA9"},
      {"euro sign, 0x82 inside", "\xE2\x82\xAC", "\xE2\x82\xAC"},
      {"Cyrillic", "\xD0\x96\xD1\x83\xD0\xBA", "\xD0\x96\xD1\x83\xD0\xBA"},
      {"four bytes", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
      {"a cut sequence",
       "\xE2\x82"
       "a",
       "\xE2?a"},
      {"a lead byte at the end", "a\xC2", "a\xC2"},
      {"overlong", "\xC0\x80\xE0\x80\x80", "\xC0?\xE0??"},
      {"a surrogate", "\xED\xA0\x80", "\xED\xA0?"},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", "\xF4???"},
      {"CP437 letters", "\x82t\x82 \xE9t\xE9", "?t? \xE9t\xE9"},
  };
  for (const auto& row : rows) EXPECT_EQ(MaskControlBytes(row.text), row.shown) << row.what;
}

// Where bytes 0x80 to 0x9F outside UTF-8 are a code page's letters, they pass; C1 controls in
// UTF-8 and the C0 controls are masked still.
TEST(MaskControlBytesTest, LoneHighBytesAsLetters) {
  const LoneHighBytes letters = LoneHighBytes::kLetters;
  EXPECT_EQ(MaskControlBytes("\x88\x83\x90\x9B \xA0\xFF", letters), "\x88\x83\x90\x9B \xA0\xFF");
  EXPECT_EQ(MaskControlBytes("a\xC2\x9B"
                             "2J\x1b\x7f",
                             letters),
            "a?2J??");
}

}  // namespace
}  // namespace kestrune
