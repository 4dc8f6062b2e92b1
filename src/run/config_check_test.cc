// The configuration check: each kind of problem named with its line, nothing said about a
// sound configuration, and the settings exactly as the reader reads them.

#include "run/config_check.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/text_file.h"
#include "config/config_reader.h"
#include "memory_platform.h"

namespace kestrune {
namespace {

using testing::MemoryPlatform;

using Lines = std::vector<std::string>;

// Gives each finding as the text of FindingLine, in the order the check reported it: by line, and
// within one line the reader's warning first, then the "=" or value problem, then the note on mask
// punctuation, then the repetition. The settings, masks and keyword lines of the check are dropped
// here; the second test looks at settings and keyword lines.
Lines FindingLines(const std::string& fileName, const Lines& configuration) {
  Lines lines;
  for (const Finding& finding : CheckConfiguration(fileName, configuration).findings) {
    lines.push_back(FindingLine(finding));
  }
  return lines;
}

TEST(ConfigCheckTest, EachProblemWithItsLine) {
  const struct {
    Lines configuration;
    Lines findings;
  } rows[] = {
      {{"; comment", "OUTFILNAME typo.out"},
       {"k.cfg:2: Unknown keyword \"OUTFILNAME\": did you mean OUTFILENAME?"}},
      {{"headr h.txt"}, {"k.cfg:1: Unknown keyword \"headr\": did you mean HEADER?"}},
      // Two neighbours swapped count as one slip: HAEDE is a swap and a missing letter away
      // from HEADER, HDEER three edits.
      {{"HAEDE h.txt"}, {"k.cfg:1: Unknown keyword \"HAEDE\": did you mean HEADER?"}},
      {{"HDEER h.txt"}, {"k.cfg:1: Unknown keyword \"HDEER\""}},
      {{"ANNOUNCE GAMES"}, {"k.cfg:1: Unknown keyword \"ANNOUNCE\""}},
      {{" ; indented"}, {"k.cfg:1: A \";\" after blanks or tabs makes no comment"}},
      {{"   "}, {"k.cfg:1: A line of blanks is no comment and no setting"}},
      {{"SRCFILENAME=qiv.que"},
       {"k.cfg:1: Unknown keyword \"SRCFILENAME=qiv.que\": write the value after a blank, not "
        "after \"=\""}},
      {{"NOSUCH=x"}, {"k.cfg:1: Unknown keyword \"NOSUCH=x\""}},
      {{"SHOWNEWAREA Y"}, {"k.cfg:1: SHOWNEWAREA \"Y\" is neither YES nor NO: it is off"}},
      {{"WRITEEMPTYANNOUNCES"}, {"k.cfg:1: WRITEEMPTYANNOUNCES without a value is off"}},
      {{"SORTAREASBY -date"},
       {"k.cfg:1: Unknown method date on keyword \"SortAreasBy\": the methods are NAME, SIZE "
        "and FILES, each with an optional \"-\" in front"}},
      {{"FILENAMEREGISTER Lower"},
       {"k.cfg:1: Unknown method Lower on keyword \"FileNameRegister\": the methods are UP, "
        "DOWN and MIXED"}},
      {{"SEPARATOR abc"}, {"k.cfg:1: SEPARATOR \"abc\": only its first character \"a\" counts"}},
      {{"SEPARATOR"}, {"k.cfg:1: SEPARATOR without a value leaves the separator as it is"}},
      {{"SRCFILENAME"}, {"k.cfg:1: SRCFILENAME names no file"}},
      {{"TPLFILENAME a.tpl", "", "tplfilename b.tpl", "TPLFILENAME c.tpl"},
       {"k.cfg:3: TPLFILENAME is set again (also on line 1): the last line wins",
        "k.cfg:4: TPLFILENAME is set again (also on line 3): the last line wins"}},
      {{"SORTAREASBY -NAME", "SORTAREASBY FILES"},
       {"k.cfg:2: SORTAREASBY is set again (also on line 1): the last line wins, and a \"-\" on "
        "any of them stays in effect"}},
      {{"ANNOUNCEAREAS GAMES* \x01"
        "bad"},
       {"k.cfg:1: ANNOUNCEAREAS mask \"\x01"
        "bad\" is not well formed"}},
      {{"SKIPAREAS"}, {"k.cfg:1: SKIPAREAS without a mask adds none"}},
      {{"DATEFORMAT %Y-%q"},
       {"k.cfg:1: DATEFORMAT \"%Y-%q\": \"%q\" is no conversion of the C standard and is "
        "written as it stands"}},
      {{"DATEFORMAT %-d %k %P"},
       {"k.cfg:1: DATEFORMAT \"%-d %k %P\": \"%-d\", \"%k\" and \"%P\" are no conversions of "
        "the C standard and are written as they stand"}},
      // A value behind "=" holds the "=".
      {{"SKIPAREAS =NODELIST"},
       {"k.cfg:1: SKIPAREAS \"=NODELIST\": the \"=\" is part of the value; write the value "
        "after a blank, without \"=\""}},
      {{"BADAREANAME = Rejected"},
       {"k.cfg:1: BADAREANAME \"=\": the \"=\" is part of the value; write the value after a "
        "blank, without \"=\""}},
      // Punctuation in masks: matched as it stands, which may be meant; a note.
      {{"ANNOUNCEAREAS LINUX,DOCS", "SKIPAREAS \"OLD FILES\""},
       {"k.cfg:1: note: ANNOUNCEAREAS mask \"LINUX,DOCS\" holds a comma or a double quote, which "
        "are matched as they stand: masks are separated by blanks and take no quotes",
        "k.cfg:2: note: SKIPAREAS mask \"\"OLD\" holds a comma or a double quote, which are "
        "matched as they stand: masks are separated by blanks and take no quotes"}},
      {{"DATEFORMAT"}, {"k.cfg:1: DATEFORMAT without a value leaves the date format as it is"}},
      {{"CHARSET cp866", "ANNOUNCECHARSET Utf8"}, {}},
      {{"CHARSET CP1252"},
       {"k.cfg:1: CHARSET \"CP1252\" names no character set that Kestrune knows: the names are "
        "UTF-8, CP437, CP850, CP866, CP1251, KOI8-R and ISO-8859-1"}},
      {{"CHARSET"}, {"k.cfg:1: CHARSET without a value names no character set, so none is used"}},
      {{"; the query file's character set missing", "ANNOUNCECHARSET UTF-8"},
       {"k.cfg:2: ANNOUNCECHARSET needs CHARSET, the character set that the query file's text is "
        "converted from"}},
      // Masks add up over lines: no line is "set again".
      {{"ANNOUNCEAREAS GAMES*", "ANNOUNCEAREAS <NEW>", "SKIPAREAS GAMES.OLD",
        "DATEFORMAT %d.%m.%Y %H:%M", "HEADERCODES YES"},
       {}},
      // Sound lines: letter case of keywords and values, extra words.
      {{"srcfilename  NEW.QUE  extra", "SHOWNEWAREA yes", "WRITEEMPTYANNOUNCES No", "BADAREANAME",
        "BADAREANAME Bad files", "SORTAREASBY -size", "FILENAMEREGISTER down", "SEPARATOR ."},
       {"k.cfg:5: BADAREANAME is set again (also on line 4): the last line wins"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.configuration.front());
    EXPECT_EQ(FindingLines("k.cfg", row.configuration), row.findings);
  }
}

// Every keyword that takes a file name is reported without one, also those whose file is
// optional: a line "HEADER" alone turns the header off, which is rarely what was meant.
TEST(ConfigCheckTest, EveryFileNameKeywordWithoutAName) {
  std::size_t fileNameKeywords = 0;
  for (const std::string_view keyword : ConfigurationKeywords()) {
    SCOPED_TRACE(keyword);
    Settings scratch;
    const ValueForm form = ReadConfigurationLine(keyword, scratch).form;
    if (form != ValueForm::kFileName && form != ValueForm::kOptionalFileName) continue;
    ++fileNameKeywords;
    const std::string name(keyword);
    const Lines found = FindingLines("k.cfg", {name + " \t "});
    ASSERT_EQ(found.size(), 1u);
    EXPECT_TRUE(found.front().starts_with("k.cfg:1: " + name + " names no file")) << found.front();
  }
  // SRCFILENAME, OUTFILENAME, TPLFILENAME, HEADER, FOOTER, CREATEFLAGIFNEW at least.
  EXPECT_GE(fileNameKeywords, 6u);
  EXPECT_EQ(FindingLines("k.cfg", {"HEADER", "FOOTER", "CREATEFLAGIFNEW"}),
            (Lines{"k.cfg:1: HEADER names no file, so none is used",
                   "k.cfg:2: FOOTER names no file, so none is used",
                   "k.cfg:3: CREATEFLAGIFNEW names no file, so none is used"}));
}

// The check reads the settings through the reader's own rules: what it hands on to the
// checks of the named files is what a run reads.
TEST(ConfigCheckTest, SettingsAsTheReaderReadsThem) {
  const Lines configuration = {"SRCFILENAME my.que", "SORTAREASBY -date", "SORTAREASBY size",
                               "BADAREANAME  Bad",   "SEPARATOR ;x",      "FILENAMEREGISTER up",
                               "SHOWNEWAREA no",     "HEADER h.txt",      "x y"};
  std::string file;
  for (const std::string& line : configuration) file += line + "\r\n";
  MemoryPlatform memory;
  memory.files["k.cfg"] = file;
  TextReader reader(memory);
  ASSERT_EQ(reader.OpenRegular("k.cfg"), 0);
  const Settings read = ReadConfiguration(reader).settings;
  const ConfigurationCheck check = CheckConfiguration("k.cfg", configuration);
  EXPECT_EQ(check.settings, read);
  EXPECT_EQ(check.keywordLines.at("SORTAREASBY"), 3u);
  EXPECT_EQ(check.keywordLines.at("HEADER"), 8u);
  EXPECT_EQ(check.keywordLines.count("OUTFILENAME"), 0u);
}

}  // namespace
}  // namespace kestrune
