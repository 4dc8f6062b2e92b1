// The configuration reader: keywords, value forms, messages with their line numbers.

#include "config/config_reader.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "common/errors.h"
#include "memory_platform.h"
#include "test_platform.h"

namespace kestrune {

// Runs small configuration texts through ReadConfiguration and checks the settings and warning
// lines that come back. Each table entry is put into an in-memory file, opened through a
// TextReader and read, and the result is compared with default settings to which the entry's own
// changes have been applied. A separate test makes a platform operation fail and checks the error
// that surfaces. The printers turn a failed comparison into readable fields, and the case names
// become the test names.
void PrintTo(const Settings& s, std::ostream* out) {
  *out << "{source=" << s.sourceFileName << " output=" << s.outputFileName
       << " template=" << s.templateFileName << " header=" << s.headerFileName
       << " footer=" << s.footerFileName << " sort=" << static_cast<int>(s.sortMethod)
       << " reversed=" << s.sortReversed << " flag=" << s.completionFlagName
       << " showNew=" << s.showNewArea << " bad=[" << s.badAreaName << "] separator=" << s.separator
       << " register=" << static_cast<int>(s.fileNameRegister)
       << " writeEmpty=" << s.writeEmptyAnnounces << " announce=[";
  // Each mask is closed with ";", so an empty list prints as [] and the bounds of neighbouring
  // masks stay visible: games* and NODE? print as [games*;NODE?;].
  for (const std::string& mask : s.announceAreas) *out << mask << ";";
  *out << "] skip=[";
  for (const std::string& mask : s.skipAreas) *out << mask << ";";
  *out << "] date=[" << s.dateFormat << "] headerCodes=" << s.headerCodes << "}";
}

namespace {

using testing::MemoryPlatform;
using testing::TestPlatform;

// One table entry. The expectation is written as a change to fresh defaults, so a new setting with
// a default leaves the existing entries valid.
struct ConfigCase {
  // Also the source of the test name, so two entries must still differ once CaseName has dropped
  // blanks and punctuation.
  const char* name;
  // The exact bytes of the file, line ends written out, since the kind of line end is itself under
  // test.
  std::string text;
  std::function<void(Settings&)> expect;  // the changes from the defaults
  std::vector<std::string> lines;         // console lines, in order
};

// GoogleTest finds this by argument type and shows the short name instead of the object's
// contents.
void PrintTo(const ConfigCase& c, std::ostream* out) { *out << c.name; }

// Fits lines that are rejected as well as lines that store what the default already holds, such as
// "SHOWNEWAREA yes".
void NoChange(Settings&) {}

// The number counts from 1 and includes comments and empty lines: after ";one", an empty line and
// ";two", the unknown keyword is on string 4.
std::string Unknown(int line) { return "? Unknown keyword on string " + std::to_string(line); }
// The value is what remains after one leading "-" is removed, in the letter case of the file:
// "-date" is reported as "date", "--name" as "-name". The leading blank comes from the " ? " that
// ReadConfiguration puts before a value warning.
std::string UnknownSort(const std::string& value) {
  return " ? Unknown method " + value + " on keyword \"SortAreasBy\"";
}
// Here the value is reported whole, a "-" included, because the register keyword gives that sign
// no meaning.
std::string UnknownRegister(const std::string& value) {
  return " ? Unknown method " + value + " on keyword \"FileNameRegister\"";
}

// Built on the first call and kept for the program's life, so the returned reference stays valid.
// Two entries rest on the 255-character cap: "SRCFILENAME" (11) plus 244 blanks fills it, so
// "lost.que" is cut off and an empty name replaces the default; "HEADER " (7) leaves room for 248
// of the 300 letters.
const std::vector<ConfigCase>& Cases() {
  static const std::vector<ConfigCase> cases = {
      {"empty file", "", NoChange, {}},
      {"comments and empty lines count",
       ";one\r\n\r\n;two\r\nNOSUCH x\r\n",
       NoChange,
       {Unknown(4)}},
      {"blank before semicolon is no comment", " ;x\r\n", NoChange, {Unknown(1)}},
      {"line of blanks is reported", "\r\n   \r\n", NoChange, {Unknown(2)}},
      {"lower-case keyword, extra blanks and words",
       "srcfilename  NEW.QUE  more\r\n",
       [](Settings& s) { s.sourceFileName = "NEW.QUE"; },
       {}},
      {"equals sign joins keyword and value", "SRCFILENAME=qiv.que\r\n", NoChange, {Unknown(1)}},
      {"tabs separate words",
       "\tFOOTER\tFoot.Txt\r\n",
       [](Settings& s) { s.footerFileName = "Foot.Txt"; },
       {}},
      {"every word keyword keeps letter case",
       "OUTFILENAME Out.A\r\nTPLFILENAME Tpl.B\r\nHEADER Hd.C\r\nFOOTER Ft.D\r\n"
       "CREATEFLAGIFNEW Flag.E\r\n",
       [](Settings& s) {
         // Only the keyword is upper-cased for the lookup; the word behind it is stored as
         // written.
         s.outputFileName = "Out.A";
         s.templateFileName = "Tpl.B";
         s.headerFileName = "Hd.C";
         s.footerFileName = "Ft.D";
         s.completionFlagName = "Flag.E";
       },
       {}},
      {"word without value stores empty",
       "TPLFILENAME\r\n",
       [](Settings& s) { s.templateFileName = ""; },
       {}},
      {"last line of a keyword wins",
       "HEADER a\r\nHEADER b\r\n",
       [](Settings& s) { s.headerFileName = "b"; },
       {}},
      {"switch yes in lower case", "SHOWNEWAREA yes\r\n", NoChange, {}},
      {"switch Y is false", "SHOWNEWAREA Y\r\n", [](Settings& s) { s.showNewArea = false; }, {}},
      {"switch without value is false",
       "WRITEEMPTYANNOUNCES\r\n",
       [](Settings& s) { s.writeEmptyAnnounces = false; },
       {}},
      {"switch ON and 1 are false",
       "SHOWNEWAREA ON\r\nWRITEEMPTYANNOUNCES 1\r\n",
       [](Settings& s) {
         // The default is true, so false proves that the line was applied and that ON does not
         // count as YES.
         s.showNewArea = false;
         s.writeEmptyAnnounces = false;
       },
       {}},
      {"switch back to yes", "WRITEEMPTYANNOUNCES no\r\nWRITEEMPTYANNOUNCES YES\r\n", NoChange, {}},
      {"sort by name in lower case",
       "SORTAREASBY name\r\n",
       [](Settings& s) { s.sortMethod = SortMethod::kName; },
       {}},
      {"sort reversed by size",
       "SORTAREASBY -size\r\n",
       [](Settings& s) {
         s.sortMethod = SortMethod::kSize;
         // The mark is set before the method is looked up, which is why it also survives an
         // unknown method.
         s.sortReversed = true;
       },
       {}},
      {"unknown sort method still reverses",
       "SORTAREASBY -date\r\n",
       [](Settings& s) { s.sortReversed = true; },
       {UnknownSort("date")}},
      {"unknown sort method keeps the method",
       "SORTAREASBY Files\r\nSORTAREASBY Date\r\n",
       [](Settings& s) { s.sortMethod = SortMethod::kFiles; },
       {UnknownSort("Date")}},
      {"reverse mark is sticky",
       "SORTAREASBY -NAME\r\nSORTAREASBY FILES\r\n",
       [](Settings& s) {
         s.sortMethod = SortMethod::kFiles;
         // Comes from the first line: a later method without "-" replaces the method but does not
         // clear the mark.
         s.sortReversed = true;
       },
       {}},
      {"only one minus is removed",
       "SORTAREASBY --name\r\n",
       [](Settings& s) { s.sortReversed = true; },
       {UnknownSort("-name")}},
      {"sort without value", "SORTAREASBY\r\n", NoChange, {UnknownSort("")}},
      {"register down",
       "FILENAMEREGISTER down\r\n",
       [](Settings& s) { s.fileNameRegister = FileNameRegister::kDown; },
       {}},
      {"register up then unknown",
       "FILENAMEREGISTER Up\r\nFILENAMEREGISTER Lower\r\n",
       [](Settings& s) { s.fileNameRegister = FileNameRegister::kUp; },
       {UnknownRegister("Lower")}},
      {"minus means nothing for register",
       "FILENAMEREGISTER -UP\r\n",
       NoChange,
       {UnknownRegister("-UP")}},
      {"separator full stop", "SEPARATOR .\r\n", [](Settings& s) { s.separator = '.'; }, {}},
      {"separator takes the first character",
       "SEPARATOR xyz\r\n",
       [](Settings& s) { s.separator = 'x'; },
       {}},
      {"separator without value keeps the separator",
       "SEPARATOR '\r\nSEPARATOR\r\n  SEPARATOR \t\r\n",
       [](Settings& s) { s.separator = '\''; },
       {}},
      {"bad area name keeps its leading blank",
       "BADAREANAME Bad files\r\n",
       [](Settings& s) { s.badAreaName = " Bad files"; },
       {}},
      {"bad area name keeps trailing blanks and any case",
       "badareaname   Bad  \r\n",
       [](Settings& s) { s.badAreaName = "   Bad  "; },
       {}},
      {"bad area name without value", "BADAREANAME\r\n", NoChange, {}},
      {"bad area name behind indented keyword",
       "  BADAREANAME Odd\r\n",
       [](Settings& s) { s.badAreaName = " Odd"; },
       {}},
      {"line over 255 characters is judged by its first 255",
       "SRCFILENAME" + std::string(244, ' ') + "lost.que\r\nNOSUCH\r\n",
       [](Settings& s) { s.sourceFileName = ""; },
       {Unknown(2)}},
      {"long value is cut at the line cap",
       "HEADER " + std::string(300, 'h') + "\r\n",
       [](Settings& s) { s.headerFileName = std::string(248, 'h'); },
       {}},
      {"a lone carriage return does not end a line",
       "NOSUCH\rHEADER x\r\nFOOTER foot.txt",
       [](Settings& s) { s.footerFileName = "foot.txt"; },
       {Unknown(1)}},
      {"LF and CR LF lines mixed",
       "HEADER head.txt\nFOOTER foot.txt\r\nSORTAREASBY NAME\n",
       [](Settings& s) {
         s.headerFileName = "head.txt";
         s.footerFileName = "foot.txt";
         s.sortMethod = SortMethod::kName;
       },
       {}},
      {"ctrl-z ends the file",
       "HEADER head.txt\r\n\x1a"
       "FOOTER y\r\n",
       [](Settings& s) { s.headerFileName = "head.txt"; },
       {}},
      {"area masks: every word of every line, in file order, case kept",
       "ANNOUNCEAREAS games*\tNODE?\r\nskipareas GAMES.OLD\r\nANNOUNCEAREAS <NEW>  \r\n",
       [](Settings& s) {
         // The second ANNOUNCEAREAS line appends to the first although a SKIPAREAS line stands
         // between them, and the blanks behind <NEW> add no empty mask.
         s.announceAreas = {"games*", "NODE?", "<NEW>"};
         s.skipAreas = {"GAMES.OLD"};
       },
       {}},
      {"area mask line without a mask adds nothing",
       "ANNOUNCEAREAS\r\nSKIPAREAS \t \r\n",
       NoChange,
       {}},
      {"date format keeps inner blanks, drops trailing ones",
       "DATEFORMAT  %d %B %Y, %H:%M \t\r\n",
       [](Settings& s) { s.dateFormat = "%d %B %Y, %H:%M"; },
       {}},
      {"date format without value keeps the format",
       "DATEFORMAT %F\r\nDATEFORMAT\r\ndateformat \t\r\n",
       [](Settings& s) { s.dateFormat = "%F"; },
       {}},
      {"header codes switch", "HEADERCODES yes\r\n", [](Settings& s) { s.headerCodes = true; }, {}},
      {"header codes other than yes stay off", "HEADERCODES on\r\n", NoChange, {}},
  };
  return cases;
}

class ConfigReaderTest : public ::testing::TestWithParam<ConfigCase> {};

TEST_P(ConfigReaderTest, ReadsSettingsAndReports) {
  const ConfigCase& c = GetParam();
  MemoryPlatform memory;
  memory.files["test.cfg"] = c.text;
  TestPlatform platform(memory);
  TextReader file(platform);
  // Nothing can be read without an open file, so a failed open ends the test here.
  ASSERT_EQ(file.OpenRegular("test.cfg"), 0);
  const ConfigurationRead read = ReadConfiguration(file);
  // ReadConfiguration leaves the file open. The result owns its settings and warnings, so they can
  // be compared after the close.
  file.Close();

  Settings expected;
  c.expect(expected);
  // Compares all fields, so a line that also disturbs an unrelated setting fails its case.
  EXPECT_EQ(read.settings, expected);
  EXPECT_EQ(read.warnings, c.lines);
}

// Case names as test names: words joined in camel case, capitals kept.
std::string CaseName(const ::testing::TestParamInfo<ConfigCase>& info) {
  std::string name;
  bool wordStart = true;
  for (const char ch : std::string(info.param.name)) {
    const bool letterOrDigit =
        (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9');
    // A run of other characters makes a single word break: "ctrl-z ends the file" becomes
    // CtrlZEndsTheFile.
    if (!letterOrDigit) {
      wordStart = true;
      continue;
    }
    // Only a small letter at a word start is raised; digits and capitals pass unchanged.
    name += wordStart && ch >= 'a' && ch <= 'z' ? static_cast<char>(ch - 'a' + 'A') : ch;
    wordStart = false;
  }
  return name;
}

// CaseName replaces the default index in each test name, so inserting an entry does not rename the
// others.
INSTANTIATE_TEST_SUITE_P(Lines, ConfigReaderTest, ::testing::ValuesIn(Cases()), CaseName);

// A read failure stops the run at the failing read; nothing further is taken from the file.
TEST(ConfigReaderFailureTest, ReadFailureStopsAtOnce) {
  MemoryPlatform memory;
  memory.files["test.cfg"] = "HEADER x\r\n";
  TestPlatform platform(memory);
  platform.failAt = 2;  // the open, then the first read
  platform.failError = 5;
  TextReader file(platform);
  try {
    // The open reads the file's start already.
    file.OpenRegular("test.cfg");
    // ReadConfiguration catches IoErrorStop and keeps it in its result, so the exception expected
    // below has to come from the open.
    ReadConfiguration(file);
    FAIL() << "no I/O error stop";
  } catch (const IoErrorStop& stop) {
    EXPECT_EQ(stop.error, 5);
    EXPECT_EQ(stop.fileName, "test.cfg");
  }
  // Confirms that the open itself succeeded and the read behind it was the operation that failed.
  EXPECT_EQ(platform.failedOperation, "read");
}

}  // namespace
}  // namespace kestrune
