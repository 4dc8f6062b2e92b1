// Whole runs with CHARSET and ANNOUNCECHARSET: the widths, cuts and wraps of file names,
// descriptions, areas and origins counted in the announcement's characters, the conversion of
// the query file's text through the system's tables of the code pages, and the runs that are
// refused before they touch anything. The same table passes on every system.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/character_set.h"
#include "memory_platform.h"
#include "run/run.h"
#include "test_platform.h"
#include "writer/text_conversion.h"

namespace kestrune {
namespace {

using testing::MemoryPlatform;
using testing::TestPlatform;

// Characters of two, three and four bytes in UTF-8, and one of two that CP437 lacks.
const std::string kE = "\xC3\xA9";                                  // é
const std::string kEuro = "\xE2\x82\xAC";                           // €
const std::string kGrin = "\xF0\x9F\x98\x80";                       // U+1F600
const std::string kZhe = "\xD0\x96";                                // Ж
const std::string kC1 = "\xC2\x85";                                 // U+0085, a C1 control
const std::string kGames866 = "\x88\x83\x90\x9B";                   // ИГРЫ in CP866
const std::string kGame866 = "\x88\xA3\xE0\xA0";                    // Игра in CP866
const std::string kGamesUtf8 = "\xD0\x98\xD0\x93\xD0\xA0\xD0\xAB";  // ИГРЫ
const std::string kGa = "\xD0\x98\xD0\xB3";                         // Иг
const std::string kRa = "\xD1\x80\xD0\xB0";                         // ра

// One file announced through a one-line body template.
struct Row {
  const char* what;
  std::string settings;     // CHARSET, ANNOUNCECHARSET and the like, each line with its CR LF
  std::string body;         // the template's one line
  std::string name;         // the file name field of the Announce line
  std::string description;  // what the description code shows (behind four hidden blanks)
  std::string written;      // the announcement, without its last line end
  std::uint64_t unconverted = 0;
  std::string area = "AREA";
  std::string origin = "node";
  std::string status = "00";  // another status files the line under "<BAD>"
};

// The warning of a run that met `count` characters without a counterpart in `set`.
std::string UnconvertedLine(std::uint64_t count, const std::string& set) {
  return " ? " + std::to_string(count) + (count == 1 ? " character" : " characters") +
         " of the query file " + (count == 1 ? "has" : "have") + " no counterpart in " + set +
         " and " + (count == 1 ? "is" : "are") + " written as \"?\".";
}

TEST(CharacterSets, WidthsCutsWrapsAndConversionOfTheQueryFilesText) {
  const std::string name4 = kE + kEuro + kGrin + "x";  // four characters of 1 + 2 + 3 + 4 bytes
  const Row rows[] = {
      // UTF-8: a width that would end inside a character of two, three or four bytes takes
      // it whole; fill and alignment count characters.
      {"widths of a file name", "CHARSET UTF-8\r\n", "@l([@f,1][@f,2][@f,3][@f,5][@f,7,R][@f,7,c])",
       name4, "d",
       "[" + kE + "][" + kE + kEuro + "][" + kE + kEuro + kGrin + "][" + name4 + " ][   " + name4 +
           "][ " + name4 + "  ]"},
      {"widths of an area and an origin", "CHARSET utf8\r\n", "@a,2|@l(@O,3|@O,5,R)", "f", "d",
       kZhe + kE + "|" + kEuro + kEuro + kEuro + "| " + kEuro + kEuro + kEuro + kEuro, 0,
       kZhe + kE + "X", kEuro + kEuro + kEuro + kEuro},
      {"a description cut in characters", "CHARSET UTF-8\r\n", "@l(@d,3)", "f",
       "ab" + kEuro + "c" + kGrin + kE, "ab\r\n" + kEuro + "c\r\n" + kGrin + kE},
      {"the column under which a description goes on", "CHARSET UTF-8\r\n", "@l(@f @d,4)",
       kE + kEuro, "abcdefg", kE + kEuro + " abc\r\n   def\r\n   g"},
      {"the template's own characters before a description", "CHARSET UTF-8\r\n",
       "@l(" + kEuro + " @d,3)", "f", "abcd", kEuro + " ab\r\n  cd"},
      {"an escaped character and a line break", "CHARSET UTF-8\r\n", "@l(@d,3)", "f",
       "a\\" + kEuro + "b\\rc", "a" + kEuro + "\r\nb\r\nc"},
      {"word wrap", "CHARSET UTF-8\r\nWORDWRAP YES\r\n", "@l(@d,6)", "f",
       kE + kE + kE + " " + kE + kE + kE + " " + kEuro + kEuro,
       kE + kE + kE + "\r\n" + kE + kE + kE + "\r\n" + kEuro + kEuro},
      {"invalid UTF-8 passes as it is, a character a byte", "CHARSET UTF-8\r\n", "@l([@f,3][@f,5])",
       "a\xFF"
       "b\xC3",
       "d",
       "[a\xFF"
       "b][a\xFF"
       "b\xC3 ]"},
      {"the date, of the configuration's characters",
       "CHARSET UTF-8\r\nDATEFORMAT " + kE + "%Y\r\n", "[@D,3]", "f", "d", "[" + kE + "20]"},
      {"a code page alone counts bytes and converts nothing", "CHARSET CP866\r\n",
       "@a,3|@l([@f,3])", kGame866, "d", "\x88\x83\x90|[\x88\xA3\xE0]", 0, kGames866},

      // Conversion: widths count the announcement's characters; a character without a
      // counterpart, invalid UTF-8 and a C1 control become "?".
      {"UTF-8 into CP437", "CHARSET UTF-8\r\nANNOUNCECHARSET CP437\r\n", "@l([@f,3]@d)", name4,
       kZhe + kC1 +
           "\xFF"
           "b",
       "[\x82??]???b", 5},
      {"UTF-8 into CP866", "CHARSET UTF-8\r\nANNOUNCECHARSET IBM866\r\n", "@l(@f)",
       kZhe + kE + "\xFF", "d", "\x86??", 2},
      {"UTF-8 into ISO-8859-1", "CHARSET UTF-8\r\nANNOUNCECHARSET latin1\r\n", "@l(@f)", kE + kC1,
       "d", "\xE9?", 1},
      {"CP437 into UTF-8, cut and wrapped in characters",
       "CHARSET CP437\r\nANNOUNCECHARSET UTF-8\r\n", "@l([@f,2]|@d,3)", "\x82\xB0\xE1",
       "\x82\xB0\xE1\x9B",
       "[" + kE + "\xE2\x96\x91]|" + kE + "\xE2\x96\x91\r\n     \xC3\x9F\xC2\xA2"},
      {"CP866 into UTF-8: an area and a description", "CHARSET CP866\r\nANNOUNCECHARSET UTF-8\r\n",
       "@a @l(@d,3)", "f", kGame866, kGamesUtf8 + " " + kGa + "\r\n" + kRa, 0, kGames866},
      {"CP866 into CP437", "CHARSET CP866\r\nANNOUNCECHARSET CP437\r\n", "@l(@d)", "f",
       kGame866 + " \xB0", "???? \xB0", 4},
      {"KOI8-R into UTF-8", "CHARSET KOI8-R\r\nANNOUNCECHARSET UTF-8\r\n", "@l(@d)", "f",
       "\xE9\xC7\xD2\xC1", kGa + kRa},
      {"CP1251 into UTF-8: a byte that stands for no character",
       "CHARSET CP1251\r\nANNOUNCECHARSET UTF-8\r\n", "@l(@d)", "f", "\xC8\xE3\xF0\xE0\x98",
       kGa + kRa + "?", 1},
      {"CP850 into UTF-8", "CHARSET CP850\r\nANNOUNCECHARSET UTF-8\r\n", "@l(@d)", "f", "\x82\xD5",
       kE + "\xC4\xB1"},
      {"ISO-8859-1 into UTF-8: a C1 control", "CHARSET ISO-8859-1\r\nANNOUNCECHARSET UTF-8\r\n",
       "@l(@d)", "f", "\xE9\x85", kE + "?", 1},
      {"BADAREANAME as written, the bad line's area field converted",
       "CHARSET CP866\r\nANNOUNCECHARSET UTF-8\r\nBADAREANAME " + kGamesUtf8 + "\r\n", "@a|@l(@d)",
       "f", "d", " " + kGamesUtf8 + "|" + kGamesUtf8 + " ", 0, kGames866, "node", "03"},
      {"a value that two lists write counts once", "CHARSET UTF-8\r\nANNOUNCECHARSET CP437\r\n",
       "@l(@f)|@l(@f)", kEuro, "d", "?|?", 1},
      {"an area name that the body writes twice counts once",
       "CHARSET UTF-8\r\nANNOUNCECHARSET CP437\r\n", "@a|@a", "f", "d", "?|?", 1, kEuro},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    MemoryPlatform memory;
    TestPlatform platform{memory};
    memory.files["kestrune.cfg"] = "TPLFILENAME body.tpl\r\n" + row.settings;
    memory.files["body.tpl"] = row.body + "\r\n";
    memory.files["qiv.que"] = "Announce " + row.name + " " + row.area + " + 1000 " + row.origin +
                              " 00 " + row.status + " \"    " + row.description + "\"\r\n";
    ASSERT_EQ(RunKestrune(platform, platform, {"kestrune"}), 0);
    EXPECT_EQ(memory.files["kestrune.out"], row.written + "\r\n");
    std::vector<std::string> warnings;
    for (const std::string& line : platform.consoleLines) {
      if (line.starts_with(" ? ")) warnings.push_back(line);
    }
    std::vector<std::string> expected;
    if (row.unconverted > 0) {
      // The announcement's character set, as ANNOUNCECHARSET names it.
      const std::size_t at = row.settings.find("ANNOUNCECHARSET ") + 16;
      const std::string named = row.settings.substr(at, row.settings.find('\r', at) - at);
      expected.push_back(
          UnconvertedLine(row.unconverted, std::string(NameOf(*CharacterSetNamed(named)))));
    }
    EXPECT_EQ(warnings, expected);
  }
}

// A 64-bit FNV-1a hash of `text`.
std::uint64_t HashOf(std::string_view text) {
  std::uint64_t hash = 14695981039346656037u;
  for (const char c : text) hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211u;
  return hash;
}

// The conversion that a configuration with these two names asks for, with the system's tables.
TextConversion ConversionOf(const std::string& from, const std::string& to) {
  Settings settings;
  settings.queryCharset = from;
  settings.announceCharset = to;
  return OpenTextConversion(SystemPlatform(), settings);
}

// Every byte of each code page into UTF-8 and back, as the system's tables decode it: the
// characters of the code page's published table on every system (the hash of all 256 in
// UTF-8, a C1 control and a byte that stands for none each as "?"), the bytes that stand for
// no character written as "?", every other byte back as it was.
TEST(CharacterSets, EveryByteOfEachCodePageIntoUtf8AndBack) {
  std::vector<unsigned> c1;
  for (unsigned byte = 0x80; byte <= 0x9F; ++byte) c1.push_back(byte);
  const struct {
    std::string set;
    std::uint64_t hash;
    std::vector<unsigned> unconverted;
  } rows[] = {
      {"CP437", 18340766664757053691u, {}}, {"CP850", 8411481833311419363u, {}},
      {"CP866", 7750488402167522634u, {}},  {"CP1251", 11812530956285639586u, {0x98}},
      {"KOI8-R", 7157470022325897021u, {}}, {"ISO-8859-1", 1113392107689083589u, c1},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.set);
    const TextConversion into = ConversionOf(row.set, "UTF-8");
    const TextConversion back = ConversionOf("UTF-8", row.set);
    std::string all;
    std::vector<unsigned> unconverted;
    for (unsigned byte = 0; byte < 256; ++byte) {
      const std::string text(1, static_cast<char>(byte));
      std::string converted;
      std::string returned;
      std::uint64_t count = 0;
      const std::string utf8(into.Convert(text, converted, count));
      all += utf8;
      if (count != 0) {
        EXPECT_EQ(utf8, "?") << byte;
        unconverted.push_back(byte);
        continue;
      }
      EXPECT_EQ(back.Convert(utf8, returned, count), text) << byte;
      EXPECT_EQ(count, 0u) << byte;
    }
    EXPECT_EQ(unconverted, row.unconverted);
    EXPECT_EQ(HashOf(all), row.hash) << all;
  }
}

// A system that cannot convert from any code page.
class PlatformWithoutCodePages : public TestPlatform {
 public:
  using TestPlatform::TestPlatform;
  int DecodeCodePage(const CodePage&, CodePageCharacters&) override { return kError; }
  static constexpr int kError = 22;
};

// A name that no character set has, ANNOUNCECHARSET without CHARSET and a code page that the
// system cannot convert end the run with status 1 before the busy flag is taken: the query
// file stays as it is, and no announcement is written.
TEST(CharacterSets, ARunThatCannotConvertIsRefusedBeforeItTouchesAnything) {
  const std::string names = "UTF-8, CP437, CP850, CP866, CP1251, KOI8-R and ISO-8859-1.";
  MemoryPlatform errors;
  const struct {
    std::string settings;
    std::string fatal;
  } rows[] = {
      {"CHARSET CP1252\r\n",
       " ! CHARSET \"CP1252\" names no character set that Kestrune knows: the names are " + names},
      {"CHARSET UTF-8\r\nANNOUNCECHARSET EBCDIC\r\n",
       " ! ANNOUNCECHARSET \"EBCDIC\" names no character set that Kestrune knows: the names "
       "are " +
           names},
      {"ANNOUNCECHARSET UTF-8\r\n",
       " ! ANNOUNCECHARSET needs CHARSET, the character set that the query file's text is "
       "converted from."},
      {"CHARSET CP866\r\nANNOUNCECHARSET UTF-8\r\n",
       " ! This system cannot convert CP866: " +
           errors.ErrorText(PlatformWithoutCodePages::kError) + " (error 22)."},
  };
  const std::string query = "Announce f AREA + 1000 node 00 00 \"    d\"\r\n";
  for (const auto& row : rows) {
    SCOPED_TRACE(row.settings);
    MemoryPlatform memory;
    PlatformWithoutCodePages platform{memory};
    memory.files["kestrune.cfg"] = row.settings;
    memory.files["kestrune.tpl"] = "@l(@f)\r\n";
    memory.files["qiv.que"] = query;
    memory.files["qiv.bsy"] = "";  // the processor's: a run that took its turn would wait
    EXPECT_EQ(RunKestrune(platform, platform, {"kestrune"}), 1);
    ASSERT_GE(platform.consoleLines.size(), 2u);
    EXPECT_EQ(platform.consoleLines[platform.consoleLines.size() - 2], row.fatal);
    EXPECT_EQ(platform.consoleLines.back(), "Exiting with errorlevel 1");
    EXPECT_TRUE(platform.sleeps.empty());
    EXPECT_EQ(memory.files.size(), 4u);
    EXPECT_EQ(memory.files["qiv.bsy"], "");
    EXPECT_EQ(memory.files["qiv.que"], query);
  }
}

// Bytes 0x80 to 0x9F outside UTF-8 are letters in most code pages (CP866's capitals): with
// CHARSET naming such a code page the console, the log and --due show them as they are; in
// UTF-8, in ISO-8859-1 (where they are C1 controls) and without CHARSET they are masked.
TEST(CharacterSets, TheConsoleAndTheDueListShowTheLettersOfACodePage) {
  const std::string masked = "????";
  const struct {
    std::string settings;
    std::string shown;
  } rows[] = {
      {"", masked},
      {"CHARSET UTF-8\r\n", masked},
      {"CHARSET ISO-8859-1\r\n", masked},
      {"CHARSET CP866\r\n", kGames866},
      {"CHARSET CP437\r\nANNOUNCECHARSET UTF-8\r\n", kGames866},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.settings);
    MemoryPlatform memory;
    TestPlatform platform{memory};
    memory.files["kestrune.cfg"] =
        "SRCFILENAME " + kGames866 + ".que\r\nLOGFILE run.log\r\n" + row.settings;
    memory.files[kGames866 + ".que"] =
        "Announce f " + kGames866 + " + 1000 node 00 00 \"    d\"\r\n";
    ASSERT_EQ(RunKestrune(platform, platform, {"kestrune", "--due"}), 0);
    EXPECT_NE(std::find(platform.errorLines.begin(), platform.errorLines.end(),
                        " - Working with query file " + row.shown + ".que"),
              platform.errorLines.end());
    EXPECT_NE(platform.standardOutput.find("\n1\t" + row.shown + "\tf\t1000\tannounce\n"),
              std::string::npos)
        << platform.standardOutput;
    EXPECT_NE(memory.files["run.log"].find(" - Working with query file " + row.shown + ".que"),
              std::string::npos)
        << memory.files["run.log"];
  }
}

}  // namespace
}  // namespace kestrune
