// The console a run reports through: each kind of line is a call of its own, so that no one
// tells a line's severity from its text. What a quiet run keeps, where a preview's log goes
// and the masking of control bytes are decided here, in one place; the system's streams
// (ConsoleStreams) only write whole lines.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kestrune {

// What a byte 0x80 to 0x9F that is no part of valid UTF-8 is in a text shown: a C1 control,
// as in UTF-8 text and text of no known character set, or a letter of the code page that the
// text is in (CHARSET: CP866's capitals, CP437's accented letters), shown as it is.
enum class LoneHighBytes : std::uint8_t { kControls, kLetters };

// `text` with every control character shown as "?": the C0 controls (bytes below 32) and 127,
// and the C1 controls U+0080 to U+009F, both in UTF-8 (C2 80 to C2 9F, one "?" for the two
// bytes) and, unless `lone` says they are letters, as bytes 0x80 to 0x9F that are no part of
// valid UTF-8. Every other byte is unchanged: valid UTF-8 of any other character, and bytes
// 0xA0 to 0xFF of another character set. Console and error lines, the findings of a check and the
// fields of the due list carry names and values from files; masked, each stays one line and no
// escape sequence (ESC, or the C1 CSI that many terminals take as one) reaches the terminal.
std::string MaskControlBytes(std::string_view text, LoneHighBytes lone = LoneHighBytes::kControls);

// The process's two streams, a line at a time: each call writes the whole line and the
// system's line end at once, and a write that fails is ignored, since the log must never
// stop a run. Lines reach them masked already.
class ConsoleStreams {
 public:
  virtual ~ConsoleStreams() = default;
  // One line on standard output.
  virtual void WriteConsoleLine(std::string_view line) = 0;
  // One line on standard error.
  virtual void WriteErrorLine(std::string_view line) = 0;
};

// The streams of this process (SystemPlatform's own: its first use prepares the process).
ConsoleStreams& SystemConsoleStreams();

// A log file that takes every line of a run (LOGFILE, --log), whatever the mode, masked as
// the console shows it. `label` is empty but for the start-up line, where it names the
// configuration. Returns the warning to show on standard error when the log has just failed
// (once: a log that failed records nothing more), or empty.
class ConsoleLog {
 public:
  virtual std::string Record(std::string_view line, std::string_view label) = 0;

 protected:
  ~ConsoleLog() = default;
};

// How a run shows its progress log.
struct ConsoleMode {
  // Only warnings and fatal ends are shown; standard error is never held back.
  bool quiet = false;
  // The log goes to standard error, so that standard output carries nothing but the
  // announcement.
  bool toStandardError = false;
};

// Every line a run, a check or a command shows, by what it is. The texts are written as
// given (prefixes such as " ? " included), their control bytes masked. A run's console also
// hands each line to its log, when it has one: every progress line, warning, fatal line and
// error report, in every mode, but not the lines named by Where (the progress lines say
// where) nor a command's answer.
class Console {
 public:
  Console(ConsoleStreams& streams, ConsoleMode mode, ConsoleLog* log = nullptr)
      : streams_(streams), mode_(mode), log_(log) {}

  // The run's first line, the identification: a progress line, which the log records with
  // the name of the configuration the run reads.
  void StartUp(std::string_view line, std::string_view configurationName);
  // A line of the progress log (" - Reading .que file."): dropped in a quiet run.
  void Progress(std::string_view line);
  // A warning of the progress log (" ? Header not found."): shown in a quiet run too.
  void Warning(std::string_view line);
  // A line of a fatal end (" ! Config not found.", "Exiting with errorlevel N"): never
  // dropped, routed like the log.
  void Fatal(std::string_view line);
  // A line on standard error (an I/O error stop, a late failure, a command line that cannot
  // be understood): never held back, whatever the mode.
  void ErrorReport(std::string_view line);
  // The answer of a command (the usage text, the version, a check's findings): standard
  // output, in full.
  void Answer(std::string_view line);
  // Names what the run works on (" - Working with configuration file a.cfg", then " - Working
  // with query file qiv.que"). A quiet run shows the lines named and not shown yet, in order,
  // right before the next line it keeps (a warning, a fatal line, an error report) and on
  // that line's stream, so that whatever a scheduler mails says which configuration and
  // query file it is about. A run that is not quiet shows none of them: its progress log
  // says where it is.
  void Where(std::string_view line);
  // How the lines from here on take bytes 0x80 to 0x9F outside UTF-8; C1 controls until the
  // configuration says that the query file's text is in a code page where they are letters.
  void TakeLoneHighBytesAs(LoneHighBytes lone) { lone_ = lone; }

 private:
  // Hands the line to the log, if any, and shows the log's failure.
  void Log(std::string_view line, std::string_view label = {});
  // A line that every mode shows, after the lines named by Where and not shown yet.
  void Keep(std::string_view line, bool onStandardError);
  // One line, masked, on standard error or standard output.
  void Write(std::string_view line, bool onStandardError);

  ConsoleStreams& streams_;
  ConsoleMode mode_;
  ConsoleLog* log_;                 // none for a check or a command
  std::vector<std::string> where_;  // named by Where, not shown yet
  LoneHighBytes lone_ = LoneHighBytes::kControls;
};

}  // namespace kestrune
