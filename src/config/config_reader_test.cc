// The configuration reader: keywords, value forms, messages with their line numbers.

#include "config/config_reader.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "common/errors.h"
#include "scratch_dir.h"
#include "test_platform.h"

namespace kestrune {

void PrintTo(const Settings& s, std::ostream* out) {
  *out << "{SRC=" << s.SRCFILENAME << " OUT=" << s.OUTFILENAME << " TPL=" << s.TPLFILENAME
       << " HEADER=" << s.HEADER << " FOOTER=" << s.FOOTER << " SORT=" << s.SORTAREASBY
       << " reversed=" << s.sortReversed << " FLAG=" << s.CREATEFLAGIFNEW
       << " SHOWNEW=" << s.SHOWNEWAREA << " BAD=[" << s.BADAREANAME << "] SEP=" << s.SEPARATOR
       << " REGISTER=" << s.FILENAMEREGISTER << " WRITEEMPTY=" << s.WRITEEMPTYANNOUNCES << "}";
}

namespace {

using testing::ReadFile;
using testing::ScratchDir;
using testing::TestPlatform;
using testing::WriteFile;

struct ConfigCase {
  const char* name;
  std::string text;
  std::function<void(Settings&)> expect;  // the changes from the defaults
  std::vector<std::string> lines;         // console lines, in order
};

void PrintTo(const ConfigCase& c, std::ostream* out) { *out << c.name; }

void NoChange(Settings&) {}

std::string Unknown(int line) { return "? Unknown keyword on string " + std::to_string(line); }
std::string UnknownSort(const std::string& value) {
  return " ? Unknown method " + value + " on keyword \"SortAreasBy\"";
}
std::string UnknownRegister(const std::string& value) {
  return " ? Unknown method " + value + " on keyword \"FileNameRegister\"";
}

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
       [](Settings& s) { s.SRCFILENAME = "NEW.QUE"; },
       {}},
      {"equals sign joins keyword and value", "SRCFILENAME=qiv.que\r\n", NoChange, {Unknown(1)}},
      {"tabs separate words",
       "\tFOOTER\tFoot.Txt\r\n",
       [](Settings& s) { s.FOOTER = "Foot.Txt"; },
       {}},
      {"every word keyword keeps letter case",
       "OUTFILENAME Out.A\r\nTPLFILENAME Tpl.B\r\nHEADER Hd.C\r\nFOOTER Ft.D\r\n"
       "CREATEFLAGIFNEW Flag.E\r\n",
       [](Settings& s) {
         s.OUTFILENAME = "Out.A";
         s.TPLFILENAME = "Tpl.B";
         s.HEADER = "Hd.C";
         s.FOOTER = "Ft.D";
         s.CREATEFLAGIFNEW = "Flag.E";
       },
       {}},
      {"word without value stores empty",
       "TPLFILENAME\r\n",
       [](Settings& s) { s.TPLFILENAME = ""; },
       {}},
      {"last line of a keyword wins",
       "HEADER a\r\nHEADER b\r\n",
       [](Settings& s) { s.HEADER = "b"; },
       {}},
      {"switch yes in lower case", "SHOWNEWAREA yes\r\n", NoChange, {}},
      {"switch Y is false", "SHOWNEWAREA Y\r\n", [](Settings& s) { s.SHOWNEWAREA = false; }, {}},
      {"switch without value is false",
       "WRITEEMPTYANNOUNCES\r\n",
       [](Settings& s) { s.WRITEEMPTYANNOUNCES = false; },
       {}},
      {"switch ON and 1 are false",
       "SHOWNEWAREA ON\r\nWRITEEMPTYANNOUNCES 1\r\n",
       [](Settings& s) {
         s.SHOWNEWAREA = false;
         s.WRITEEMPTYANNOUNCES = false;
       },
       {}},
      {"switch back to yes", "WRITEEMPTYANNOUNCES no\r\nWRITEEMPTYANNOUNCES YES\r\n", NoChange, {}},
      {"sort by name in lower case",
       "SORTAREASBY name\r\n",
       [](Settings& s) { s.SORTAREASBY = "NAME"; },
       {}},
      {"sort reversed by size",
       "SORTAREASBY -size\r\n",
       [](Settings& s) {
         s.SORTAREASBY = "SIZE";
         s.sortReversed = true;
       },
       {}},
      {"unknown sort method still reverses",
       "SORTAREASBY -date\r\n",
       [](Settings& s) { s.sortReversed = true; },
       {UnknownSort("date")}},
      {"unknown sort method keeps the method",
       "SORTAREASBY Files\r\nSORTAREASBY Date\r\n",
       [](Settings& s) { s.SORTAREASBY = "FILES"; },
       {UnknownSort("Date")}},
      {"reverse mark is sticky",
       "SORTAREASBY -NAME\r\nSORTAREASBY FILES\r\n",
       [](Settings& s) {
         s.SORTAREASBY = "FILES";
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
       [](Settings& s) { s.FILENAMEREGISTER = "DOWN"; },
       {}},
      {"register up then unknown",
       "FILENAMEREGISTER Up\r\nFILENAMEREGISTER Lower\r\n",
       [](Settings& s) { s.FILENAMEREGISTER = "UP"; },
       {UnknownRegister("Lower")}},
      {"minus means nothing for register",
       "FILENAMEREGISTER -UP\r\n",
       NoChange,
       {UnknownRegister("-UP")}},
      {"separator full stop", "SEPARATOR .\r\n", [](Settings& s) { s.SEPARATOR = '.'; }, {}},
      {"separator takes the first character",
       "SEPARATOR xyz\r\n",
       [](Settings& s) { s.SEPARATOR = 'x'; },
       {}},
      {"separator without value keeps the separator",
       "SEPARATOR '\r\nSEPARATOR\r\n  SEPARATOR \t\r\n",
       [](Settings& s) { s.SEPARATOR = '\''; },
       {}},
      {"bad area name keeps its leading blank",
       "BADAREANAME Bad files\r\n",
       [](Settings& s) { s.BADAREANAME = " Bad files"; },
       {}},
      {"bad area name keeps trailing blanks and any case",
       "badareaname   Bad  \r\n",
       [](Settings& s) { s.BADAREANAME = "   Bad  "; },
       {}},
      {"bad area name without value", "BADAREANAME\r\n", NoChange, {}},
      {"bad area name behind indented keyword",
       "  BADAREANAME Odd\r\n",
       [](Settings& s) { s.BADAREANAME = " Odd"; },
       {}},
      {"line over 255 characters is judged by its first 255",
       "SRCFILENAME" + std::string(244, ' ') + "lost.que\r\nNOSUCH\r\n",
       [](Settings& s) { s.SRCFILENAME = ""; },
       {Unknown(2)}},
      {"long value is cut at the line cap",
       "HEADER " + std::string(300, 'h') + "\r\n",
       [](Settings& s) { s.HEADER = std::string(248, 'h'); },
       {}},
      {"lone line feed does not end a line",
       "NOSUCH\nHEADER x\r\nFOOTER y",
       [](Settings& s) { s.FOOTER = "y"; },
       {Unknown(1)}},
      {"ctrl-z ends the file",
       "HEADER x\r\n\x1a"
       "FOOTER y\r\n",
       [](Settings& s) { s.HEADER = "x"; },
       {}},
  };
  return cases;
}

class ConfigReaderTest : public ::testing::TestWithParam<ConfigCase> {};

TEST_P(ConfigReaderTest, ReadsSettingsAndReports) {
  const ConfigCase& c = GetParam();
  ScratchDir dir;
  WriteFile("test.cfg", c.text);
  TestPlatform platform;
  Settings settings;
  SetDefaultSettings(settings);
  TextReader file(platform);
  ASSERT_EQ(file.Open("test.cfg"), 0);
  ReadConfiguration(file, settings, platform);
  file.Close();

  Settings expected;
  SetDefaultSettings(expected);
  c.expect(expected);
  EXPECT_EQ(settings, expected);
  EXPECT_EQ(platform.consoleLines, c.lines);
}

INSTANTIATE_TEST_SUITE_P(Lines, ConfigReaderTest, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<ConfigCase>& info) {
                           std::string name;
                           for (const char ch : std::string(info.param.name)) {
                             if ((ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9')) {
                               name += ch;
                             } else if (ch == ' ') {
                               name += '_';
                             }
                           }
                           return name;
                         });

TEST(SettingsTest, Defaults) {
  Settings s;
  s.HEADER = "stale";
  SetDefaultSettings(s);
  EXPECT_EQ(s.SRCFILENAME, "qiv.que");
  EXPECT_EQ(s.OUTFILENAME, "kestrune.out");
  EXPECT_EQ(s.TPLFILENAME, "kestrune.tpl");
  EXPECT_EQ(s.HEADER, "");
  EXPECT_EQ(s.FOOTER, "");
  EXPECT_EQ(s.SORTAREASBY, "");
  EXPECT_FALSE(s.sortReversed);
  EXPECT_EQ(s.CREATEFLAGIFNEW, "");
  EXPECT_TRUE(s.SHOWNEWAREA);
  EXPECT_EQ(s.BADAREANAME, "");
  EXPECT_EQ(s.SEPARATOR, ',');
  EXPECT_EQ(s.FILENAMEREGISTER, "MIXED");
  EXPECT_TRUE(s.WRITEEMPTYANNOUNCES);
}

// A read failure stops the run at the failing read; nothing further is taken from the file.
TEST(ConfigReaderFailureTest, ReadFailureStopsAtOnce) {
  ScratchDir dir;
  WriteFile("test.cfg", "HEADER x\r\n");
  TestPlatform platform;
  platform.failAt = 2;  // the open, then the first read
  platform.failError = 5;
  Settings settings;
  SetDefaultSettings(settings);
  TextReader file(platform);
  ASSERT_EQ(file.Open("test.cfg"), 0);
  try {
    ReadConfiguration(file, settings, platform);
    FAIL() << "no I/O error stop";
  } catch (const IoErrorStop& stop) {
    EXPECT_EQ(stop.error, 5);
    EXPECT_EQ(stop.fileName, "test.cfg");
  }
  EXPECT_EQ(platform.failedOperation, "read");
  EXPECT_EQ(settings.HEADER, "");
}

}  // namespace
}  // namespace kestrune
