// Checks the documents against the program's own tables and runs. Every configuration
// keyword, template code (with the options it acts on), command-line option and exit status
// is in the user guide and in the manual pages, and they name no other; README, guide and
// kestrune(1) state the busy flag's wait as the code has it; guide and kestrune(1) say alike
// what each exit status leaves behind, and whole runs that end with each status leave just
// that; guide and kestrune.cfg(5) say of each kind of text file what a run makes of a Ctrl-Z
// and of a long line; the package's description says how a run marks the query file; the
// change log is Debian's, dated, its newest entry the build's version; the links between the
// documents reach a file and a heading; guide and kestrune(1) name every state of the due list.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <optional>
#include <ostream>
#include <regex>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/character_set.h"
#include "common/exit_status.h"
#include "common/version.h"
#include "config/config_reader.h"
#include "doc_text.h"
#include "query/queue_record.h"
#include "run/command_line.h"
#include "run/due_list.h"
#include "run/run.h"
#include "scratch_dir.h"
#include "test_platform.h"
#include "writer/template_codes.h"

namespace kestrune {
namespace {

using testing::CodeSpan;
using testing::CodeSpans;
using testing::FileExists;
using testing::ManItem;
using testing::ManItems;
using testing::ManSection;
using testing::ManSubsection;
using testing::MarkdownSection;
using testing::PlainTroff;
using testing::ReadFile;
using testing::ReadSourceFile;
using testing::ScratchDir;
using testing::SplitLines;
using testing::Table;
using testing::Tables;
using testing::TestPlatform;
using testing::WriteFile;

std::string Guide() { return ReadSourceFile("doc/guide.md"); }
std::string CommandPage() { return ReadSourceFile("doc/kestrune.1.in"); }
std::string ConfigurationPage() { return ReadSourceFile("doc/kestrune.cfg.5.in"); }

// The first code span of the first cell of every row of every table in `text`.
std::set<std::string> FirstSpans(const std::string& text) {
  std::set<std::string> spans;
  for (const Table& table : Tables(text)) {
    for (const std::vector<std::string>& row : table) spans.insert(CodeSpan(row.front()));
  }
  return spans;
}

// The words of `text` up to the first of `ends`.
std::string UpTo(const std::string& text, std::string_view ends) {
  return text.substr(0, text.find_first_of(ends));
}

std::vector<std::string> SplitAt(const std::string& text, const std::string& separator) {
  std::vector<std::string> parts;
  if (text.empty()) return parts;
  std::size_t start = 0;
  for (std::size_t at; (at = text.find(separator, start)) != std::string::npos;) {
    parts.push_back(text.substr(start, at - start));
    start = at + separator.size();
  }
  parts.push_back(text.substr(start));
  return parts;
}

TEST(DocumentedKeywords, GuideAndManualPageNameEveryKeywordAndNoOther) {
  std::set<std::string> known;
  for (const std::string_view keyword : ConfigurationKeywords()) known.emplace(keyword);

  EXPECT_EQ(FirstSpans(MarkdownSection(Guide(), "## Configuration reference")), known);

  std::set<std::string> page;
  for (const ManItem& item : ManItems(ManSection(ConfigurationPage(), "KEYWORDS"))) {
    for (const std::string& tag : item.tags) page.insert(UpTo(tag, " "));
  }
  EXPECT_EQ(page, known);
}

// The guide's table of character sets gives each set of the program's table with its other
// names, in the program's order, and kestrune.cfg(5) names them all.
TEST(DocumentedCharacterSets, GuideAndManualPageNameEverySetWithItsOtherNames) {
  std::vector<std::vector<std::string>> known;
  for (const CharacterSetName& set : CharacterSetNames()) {
    std::vector<std::string> names = {std::string(set.name)};
    names.insert(names.end(), set.aliases.begin(), set.aliases.end());
    known.push_back(names);
  }
  const std::vector<Table> tables = Tables(MarkdownSection(Guide(), "## Character sets"));
  ASSERT_FALSE(tables.empty());
  std::vector<std::vector<std::string>> guide;
  for (const std::vector<std::string>& row : tables.front()) {
    std::vector<std::string> names = {CodeSpan(row.at(0))};
    const std::vector<std::string> others = CodeSpans(row.at(1));
    names.insert(names.end(), others.begin(), others.end());
    guide.push_back(names);
  }
  EXPECT_EQ(guide, known);

  std::string page;
  for (const std::string& line : SplitLines(ManSection(ConfigurationPage(), "CHARACTER SETS"))) {
    page += PlainTroff(line) + " ";
  }
  // `name` as a word of its own on the page, not a part of another name.
  const auto named = [&](const std::string& name) {
    const auto apart = [](char c) {
      return !std::isalnum(static_cast<unsigned char>(c)) && c != '-';
    };
    for (std::size_t at = page.find(name); at != std::string::npos; at = page.find(name, at + 1)) {
      if ((at == 0 || apart(page[at - 1])) && apart(page[at + name.size()])) return true;
    }
    return false;
  };
  for (const std::vector<std::string>& names : known) {
    for (const std::string& name : names) EXPECT_TRUE(named(name)) << name;
  }
}

// A code as a document shows it, with the names of the options it gives.
struct DocumentedCode {
  std::string shown;  // "@s", "@l(...)", "@a,width,alignment"
  std::vector<std::string> options;
};

// The code of `codes` that `shown` names: the code itself, followed by nothing, by its
// options or, for the list, by its pattern.
const TemplateCode* FindCode(std::span<const TemplateCode> codes, const std::string& shown) {
  for (const TemplateCode& code : codes) {
    if (!shown.starts_with(code.text)) continue;
    if (shown.size() == code.text.size() || code.text.back() == '(' ||
        shown[code.text.size()] == ',')
      return &code;
  }
  return nullptr;
}

// Whether the option names that a document gives agree with the options the code acts on:
// none; a width (or count); a width and an alignment; width, alignment and number style.
bool OptionsAgree(CodeOptions options, const std::vector<std::string>& names) {
  switch (options) {
    case CodeOptions::kNone:
      return names.empty();
    case CodeOptions::kWidth:
      return names.size() == 1;
    case CodeOptions::kWidthAlignment:
      return names.size() == 2 && names[1] == "alignment";
    case CodeOptions::kField:
      return names.size() == 3 && names[1] == "alignment" && names[2] == "style";
  }
  return false;
}

// Every code of `codes` is documented, each with the options it acts on, and no other code.
void ExpectCodes(const std::vector<DocumentedCode>& documented, std::span<const TemplateCode> codes,
                 const std::string& where) {
  std::set<std::string_view> found;
  for (const DocumentedCode& entry : documented) {
    const TemplateCode* code = FindCode(codes, entry.shown);
    if (code == nullptr) {
      ADD_FAILURE() << where << " documents " << entry.shown << ", which is no code there";
      continue;
    }
    found.insert(code->text);
    EXPECT_TRUE(OptionsAgree(code->options, entry.options))
        << where << ": " << entry.shown << " is documented with other options than it takes";
  }
  for (const TemplateCode& code : codes) {
    EXPECT_TRUE(found.contains(code.text)) << where << " does not document " << code.text;
  }
}

// The guide's table rows of codes: the codes in the first cell, the options in the second
// ("none", "width, alignment", ...).
std::vector<DocumentedCode> GuideCodes(const Table& table) {
  std::vector<DocumentedCode> codes;
  for (const std::vector<std::string>& row : table) {
    const std::vector<std::string> options =
        row.at(1) == "none" ? std::vector<std::string>{} : SplitAt(row.at(1), ", ");
    for (const std::string& shown : CodeSpans(row.front())) codes.push_back({shown, options});
  }
  return codes;
}

// The manual page's tags of codes: "@T,width,alignment,style", "@l(pattern)", "@@".
std::vector<DocumentedCode> PageCodes(const std::string& subsection,
                                      std::span<const TemplateCode> codes) {
  std::vector<DocumentedCode> documented;
  for (const ManItem& item : ManItems(subsection)) {
    for (const std::string& tag : item.tags) {
      DocumentedCode entry{tag, {}};
      const TemplateCode* code = FindCode(codes, tag);
      if (code != nullptr && code->text.back() != '(' && tag.size() > code->text.size()) {
        entry.options = SplitAt(tag.substr(code->text.size() + 1), ",");
      }
      documented.push_back(entry);
    }
  }
  return documented;
}

TEST(DocumentedCodes, GuideNamesEveryCodeWithItsOptionsAndNoOther) {
  const std::string reference = MarkdownSection(Guide(), "## Template reference");
  const std::vector<Table> body = Tables(MarkdownSection(reference, "### Body template"));
  const std::vector<Table> footer = Tables(MarkdownSection(reference, "### Footer"));
  ASSERT_EQ(body.size(), 2u) << "the body codes, then those of a list pattern";
  ASSERT_EQ(footer.size(), 1u);
  ExpectCodes(GuideCodes(body[0]), kBodyCodes, "the guide's body template");
  ExpectCodes(GuideCodes(body[1]), kListCodes, "the guide's list pattern");
  ExpectCodes(GuideCodes(footer[0]), kFooterCodes, "the guide's footer");
}

TEST(DocumentedCodes, ManualPageNamesEveryCodeWithItsOptionsAndNoOther) {
  const std::string templates = ManSection(ConfigurationPage(), "TEMPLATES");
  ASSERT_FALSE(templates.empty());
  const std::string body = ManSubsection(templates, "Body template");
  const std::string list = ManSubsection(templates, "List pattern");
  const std::string footer = ManSubsection(templates, "Footer");
  ExpectCodes(PageCodes(body, kBodyCodes), kBodyCodes, "kestrune.cfg(5), body template");
  ExpectCodes(PageCodes(list, kListCodes), kListCodes, "kestrune.cfg(5), list pattern");
  ExpectCodes(PageCodes(footer, kFooterCodes), kFooterCodes, "kestrune.cfg(5), footer");
}

TEST(DocumentedOptions, GuideAndManualPageNameEveryOptionAndNoOther) {
  const std::vector<std::string> options = CommandLineOptions();
  const std::set<std::string> known(options.begin(), options.end());

  std::set<std::string> guide;
  for (const Table& table : Tables(MarkdownSection(Guide(), "## Command line"))) {
    for (const std::vector<std::string>& row : table) {
      for (const std::string& span : CodeSpans(row.front())) guide.insert(UpTo(span, " ="));
    }
  }
  EXPECT_EQ(guide, known);

  std::set<std::string> page;
  for (const ManItem& item : ManItems(ManSection(CommandPage(), "OPTIONS"))) {
    for (const std::string& tag : item.tags) page.insert(UpTo(tag, " ="));
  }
  EXPECT_EQ(page, known);
}

std::vector<std::string> CodeStatuses() {
  std::vector<std::string> statuses;
  for (const ExitStatusRow& row : kExitStatusRows) statuses.emplace_back(row.status);
  return statuses;
}

std::vector<std::string> FirstCells(const Table& table) {
  std::vector<std::string> cells;
  for (const std::vector<std::string>& row : table) cells.push_back(row.front());
  return cells;
}

// The table of what each end leaves behind: status, busy flag, announcement, query file, with
// the backticks of the cells left out.
Table LeftBehindRows(const std::string& guide) {
  const std::size_t from = guide.find("<!-- left-behind -->");
  const std::size_t to = guide.find("<!-- /left-behind -->");
  if (from == std::string::npos || to == std::string::npos) return {};
  const std::vector<Table> tables = Tables(guide.substr(from, to - from));
  if (tables.empty()) return {};
  Table rows = tables.front();
  for (std::vector<std::string>& row : rows) {
    for (std::string& cell : row) std::erase(cell, '`');
  }
  return rows;
}

// The states of the due list, in the order of DueState.
std::vector<std::string> CodeDueStates() {
  std::vector<std::string> states;
  for (auto state = DueState::kAnnounce; state <= DueState::kCannotBeMarked;
       state = static_cast<DueState>(static_cast<int>(state) + 1)) {
    states.emplace_back(DueStateText(state));
  }
  return states;
}

TEST(DocumentedDueList, GuideAndManualPageNameEveryStateAndNoOther) {
  const std::vector<Table> guide = Tables(MarkdownSection(Guide(), "### What is still due"));
  ASSERT_FALSE(guide.empty()) << "the table of states";
  EXPECT_EQ(FirstCells(guide.front()), CodeDueStates());

  std::string page;
  for (const ManItem& item : ManItems(ManSection(CommandPage(), "OPTIONS"))) {
    if (item.tags.front() == "--due") page = item.text;
  }
  const std::size_t from = page.find("the state (");
  ASSERT_NE(from, std::string::npos) << page;
  const std::string list = page.substr(from, page.find(')', from) - from);
  std::vector<std::string> quoted;
  for (std::size_t at = list.find('"'); at != std::string::npos;) {
    const std::size_t end = list.find('"', at + 1);
    ASSERT_NE(end, std::string::npos) << list;
    quoted.push_back(list.substr(at + 1, end - at - 1));
    at = list.find('"', end + 1);
  }
  EXPECT_EQ(quoted, CodeDueStates());
}

TEST(DocumentedExitStatuses, GuideAndManualPageListTheStatusesOfTheCode) {
  const std::vector<Table> guide = Tables(MarkdownSection(Guide(), "## Exit status"));
  ASSERT_EQ(guide.size(), 2u) << "the meaning of each status, then what each leaves behind";
  EXPECT_EQ(FirstCells(guide[0]), CodeStatuses());
  EXPECT_EQ(FirstCells(LeftBehindRows(Guide())), CodeStatuses());

  std::vector<std::string> page;
  for (const ManItem& item : ManItems(ManSection(CommandPage(), "EXIT STATUS"))) {
    page.push_back(item.tags.front());
  }
  EXPECT_EQ(page, CodeStatuses());
}

// "Left behind: busy flag X; announcement Y; query file Z." of a status in kestrune(1), as
// the three cells of the guide's table.
std::vector<std::string> PageLeftBehind(const std::string& text) {
  const std::size_t at = text.find("Left behind: busy flag ");
  const std::size_t announcement = text.find("; announcement ", at);
  const std::size_t query = text.find("; query file ", announcement);
  if (at == std::string::npos || announcement == std::string::npos || query == std::string::npos)
    return {};
  const std::size_t flagFrom = at + std::string_view("Left behind: busy flag ").size();
  const std::size_t announcementFrom = announcement + std::string_view("; announcement ").size();
  std::string queryFile = text.substr(query + std::string_view("; query file ").size());
  if (queryFile.ends_with(".")) queryFile.pop_back();
  return {text.substr(flagFrom, announcement - flagFrom),
          text.substr(announcementFrom, query - announcementFrom), queryFile};
}

TEST(DocumentedExitStatuses, ManualPageSaysWhatTheGuideSaysEachStatusLeavesBehind) {
  const Table guide = LeftBehindRows(Guide());
  const std::vector<ManItem> page = ManItems(ManSection(CommandPage(), "EXIT STATUS"));
  ASSERT_EQ(page.size(), guide.size());
  for (std::size_t row = 0; row < guide.size(); ++row) {
    SCOPED_TRACE("status " + guide[row].front());
    const std::vector<std::string> expected(guide[row].begin() + 1, guide[row].end());
    EXPECT_EQ(PageLeftBehind(page[row].text), expected) << page[row].text;
  }
}

// What a run left of the three files that matter.
struct EndState {
  int status = 0;
  bool busyFlagLeft = false;
  std::optional<std::string> announcement;
  std::string queryFile;
};

constexpr char kWaitingAnnouncement[] = "The announcement that waits for the poster\r\n";
constexpr int kFailError = EIO;

// A copy of the example set in the current directory, with an announcement that waits for
// the poster.
void PlaceExampleSet() {
  const std::filesystem::path examples = std::filesystem::path(KESTRUNE_SOURCE_DIR) / "examples";
  for (const auto& file : std::filesystem::directory_iterator(examples)) {
    if (file.is_regular_file()) std::filesystem::copy(file.path(), file.path().filename());
  }
  WriteFile("kestrune.out", kWaitingAnnouncement);
}

EndState StateAfter(int status) {
  EndState state{status, FileExists("qiv.bsy"), std::nullopt, ReadFile("qiv.que")};
  if (FileExists("kestrune.out")) state.announcement = ReadFile("kestrune.out");
  return state;
}

// One whole run on the example set, with `configuration` added to its configuration, and
// with a busy flag of the processor's that stays when `processorBusy`.
EndState RunOnExampleSet(const std::vector<std::string>& arguments,
                         const std::string& configuration = "", bool processorBusy = false) {
  ScratchDir dir;
  PlaceExampleSet();
  WriteFile("kestrune.cfg", ReadFile("kestrune.cfg") + configuration);
  if (processorBusy) WriteFile("qiv.bsy", "");
  TestPlatform platform;
  const EndState state = StateAfter(RunKestrune(platform, platform, arguments));
  if (processorBusy) {
    // Six looks one minute apart, as the documents say: a pause after each.
    EXPECT_EQ(platform.sleeps,
              std::vector<unsigned>(PausesOf(kDefaultBusyWait), kBusyFlagPauseMilliseconds));
  }
  return state;
}

// Every end of a run on the example set whose file operation number N fails, for each N.
std::vector<EndState> RunsStoppedByAnIoError() {
  std::vector<EndState> states;
  for (long operation = 1;; ++operation) {
    ScratchDir dir;
    PlaceExampleSet();
    TestPlatform platform;
    platform.failAt = operation;
    platform.failError = kFailError;
    const int status = RunKestrune(platform, platform, {"kestrune"});
    if (platform.failedOperation.empty()) break;  // the run has fewer operations
    if (status == kFailError) states.push_back(StateAfter(status));
  }
  return states;
}

// The runs that end with `status` as the documents write it; none for the interrupts, which
// only a real process gets (tests/cli/signals.sh checks what they leave).
std::vector<EndState> RunsEndingWith(const std::string& status) {
  if (status == "0") return {RunOnExampleSet({"kestrune"})};
  if (status == "1") return {RunOnExampleSet({"kestrune", "missing.cfg"})};
  if (status == "2") return {RunOnExampleSet({"kestrune"}, "SRCFILENAME missing.que\r\n")};
  if (status == "3") return {RunOnExampleSet({"kestrune"}, "TPLFILENAME missing.tpl\r\n")};
  if (status == "4") return {RunOnExampleSet({"kestrune"}, "", /*processorBusy=*/true)};
  if (status == "other") return RunsStoppedByAnIoError();
  return {};
}

// The example set's query file before a run and after a normal one.
struct QueryFiles {
  std::string before;
  std::string marked;
};

// True when `text` has the size of both and each of its bytes is that of one of them.
bool EachByteOfEither(const std::string& text, const std::string& one, const std::string& other) {
  if (text.size() != one.size() || text.size() != other.size()) return false;
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (text[at] != one[at] && text[at] != other[at]) return false;
  }
  return true;
}

// The cells of the guide's table, read in the few wordings it uses; a new wording needs a
// reading here.
void ExpectLeftBehind(const std::vector<std::string>& row, const EndState& state,
                      const QueryFiles& query) {
  const std::string& flag = row.at(1);
  const std::string& announcement = row.at(2);
  const std::string& queryFile = row.at(3);
  if (flag.starts_with("none") || flag.starts_with("the processor's, deleted if unchanged")) {
    EXPECT_FALSE(state.busyFlagLeft) << "busy flag: " << flag;
  } else {
    ADD_FAILURE() << "no reading of the busy flag's cell: " << flag;
  }

  const std::string complete = ReadSourceFile("tests/golden/example.out");
  if (announcement == "as it was") {
    EXPECT_EQ(state.announcement, kWaitingAnnouncement);
  } else if (announcement == "as it was, or the complete new one") {
    EXPECT_TRUE(state.announcement == kWaitingAnnouncement || state.announcement == complete);
  } else if (announcement.starts_with("the new one")) {
    EXPECT_EQ(state.announcement, complete);
  } else {
    ADD_FAILURE() << "no reading of the announcement's cell: " << announcement;
  }

  if (queryFile == "as it was") {
    EXPECT_EQ(state.queryFile, query.before);
  } else if (queryFile == "marked") {
    EXPECT_EQ(state.queryFile, query.marked);
  } else if (queryFile == "each line as it was or marked") {
    EXPECT_TRUE(EachByteOfEither(state.queryFile, query.before, query.marked));
  } else {
    ADD_FAILURE() << "no reading of the query file's cell: " << queryFile;
  }
}

TEST(DocumentedExitStatuses, EachEndLeavesWhatTheGuideSays) {
  const Table rows = LeftBehindRows(Guide());
  ASSERT_FALSE(rows.empty());
  // The marked query file of a normal run: the flags digits of its due lines changed.
  const QueryFiles query{ReadSourceFile("examples/qiv.que"), RunsEndingWith("0").front().queryFile};
  ASSERT_NE(query.marked, query.before);
  ASSERT_EQ(query.marked.size(), query.before.size());

  for (const std::vector<std::string>& row : rows) {
    const std::string& status = row.front();
    SCOPED_TRACE("status " + status);
    if (status == "128+n") continue;
    const std::vector<EndState> states = RunsEndingWith(status);
    ASSERT_FALSE(states.empty()) << "no run here ends with this status";
    for (const EndState& state : states) {
      EXPECT_EQ(state.status, status == "other" ? kFailError : std::stoi(status));
      ExpectLeftBehind(row, state, query);
    }
  }
}

std::string NumberWord(unsigned number) {
  static constexpr std::string_view kWords[] = {"zero", "one",    "two",   "three", "four",
                                                "five", "six",    "seven", "eight", "nine",
                                                "ten",  "eleven", "twelve"};
  return number < std::size(kWords) ? std::string(kWords[number]) : std::to_string(number);
}

std::string OrdinalWord(unsigned number) {
  static constexpr std::string_view kWords[] = {"zeroth", "first",    "second",  "third",  "fourth",
                                                "fifth",  "sixth",    "seventh", "eighth", "ninth",
                                                "tenth",  "eleventh", "twelfth"};
  return number < std::size(kWords) ? std::string(kWords[number]) : std::to_string(number) + "th";
}

std::string Minutes(unsigned milliseconds) {
  const unsigned minutes = milliseconds / 60000;
  return NumberWord(minutes) + (minutes == 1 ? " minute" : " minutes");
}

// Every match of `pattern` in `text` (letter case ignored) is one of `allowed`.
void ExpectOnly(const std::string& text, const std::string& pattern,
                const std::set<std::string>& allowed, const std::string& document) {
  const std::regex expression(pattern, std::regex::icase);
  for (auto match = std::sregex_iterator(text.begin(), text.end(), expression);
       match != std::sregex_iterator(); ++match) {
    std::string found = match->str();
    for (char& c : found) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_TRUE(allowed.contains(found)) << document << " says \"" << match->str() << "\"";
  }
}

// The document states the default wait in the words of the code's constants: "six looks, one
// minute apart", with "sixth look" and "status 4" in the same paragraph, and gives no other
// count of looks or length of the wait in words anywhere.
void ExpectWaitAsTheCodeHasIt(const std::vector<std::string>& paragraphs,
                              const std::string& document) {
  const unsigned looks = kDefaultBusyWait.looks;
  const std::string phrase =
      NumberWord(looks) + " looks, " + Minutes(kBusyFlagPauseMilliseconds) + " apart";
  const std::string lastLook = OrdinalWord(looks) + " look";
  const std::string status = "status " + std::to_string(StatusNumber(ExitStatus::kProcessorBusy));
  int stated = 0;
  std::string text;
  for (const std::string& paragraph : paragraphs) {
    text += paragraph + "\n";
    if (paragraph.find(phrase) == std::string::npos) continue;
    ++stated;
    EXPECT_NE(paragraph.find(lastLook), std::string::npos) << document << ": " << paragraph;
    EXPECT_NE(paragraph.find(status), std::string::npos) << document << ": " << paragraph;
  }
  EXPECT_GT(stated, 0) << document << " does not say \"" << phrase << "\"";

  const std::string numbers = "(one|two|three|four|five|six|seven|eight|nine|ten|eleven|twelve)";
  const std::string ordinals =
      "(first|second|third|fourth|fifth|sixth|seventh|eighth|ninth|tenth|eleventh|twelfth)";
  ExpectOnly(text, "\\b" + numbers + " looks?\\b", {NumberWord(looks) + " looks"}, document);
  ExpectOnly(text, "\\b" + ordinals + " look\\b", {"first look", lastLook}, document);
  ExpectOnly(text, "\\b" + numbers + " minutes?\\b",
             {Minutes(kBusyFlagPauseMilliseconds),
              Minutes(PausesOf(kDefaultBusyWait) * kBusyFlagPauseMilliseconds)},
             document);
}

TEST(DocumentedBusyFlag, ReadmeGuideAndManualPageStateTheWaitAsTheCodeHasIt) {
  ExpectWaitAsTheCodeHasIt(testing::MarkdownParagraphs(ReadSourceFile("README.md")), "README.md");
  ExpectWaitAsTheCodeHasIt(testing::MarkdownParagraphs(Guide()), "doc/guide.md");
  ExpectWaitAsTheCodeHasIt(testing::ManParagraphs(CommandPage()), "kestrune(1)");
}

// The Maintainer field of the Debian package as cmake/install.cmake gives it.
std::string PackageMaintainer() {
  const std::string cmake = ReadSourceFile("cmake/install.cmake");
  std::smatch match;
  const std::regex maintainer("set\\(KESTRUNE_PACKAGE_MAINTAINER \"([^\"]+)\"");
  return std::regex_search(cmake, match, maintainer) ? match[1].str() : std::string();
}

// The day of the week of a date, as the change log writes it.
std::string WeekdayOf(int year, unsigned month, unsigned day) {
  static constexpr std::string_view kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  const std::chrono::weekday weekday{std::chrono::sys_days{
      std::chrono::year{year} / std::chrono::month{month} / std::chrono::day{day}}};
  return std::string(kDays[weekday.c_encoding()]);
}

// The change log is in Debian's format, newest entry first: each entry opens with the
// package, its version, a distribution and an urgency, and closes with the package's
// maintainer, whose address the README names, and a date with its right day of the week.
// The newest entry is the build's version.
TEST(DocumentedVersion, ChangeLogIsDebiansWithDatedEntries) {
  const std::vector<std::string> changelog = SplitLines(ReadSourceFile("doc/changelog"));
  ASSERT_FALSE(changelog.empty());
  const std::string maintainer = PackageMaintainer();
  const std::size_t at = maintainer.find('<');
  ASSERT_NE(at, std::string::npos) << "the package's Maintainer has no address: " << maintainer;
  const std::string address = maintainer.substr(at + 1, maintainer.size() - at - 2);
  EXPECT_NE(ReadSourceFile("README.md").find(address), std::string::npos)
      << "the README does not name " << address;

  const std::regex opening("kestrune \\(([0-9][0-9A-Za-z.+~-]*)\\) [a-z-]+; urgency=[a-z]+");
  const std::regex closing(
      " -- (.+ <[^>]+>)  (Mon|Tue|Wed|Thu|Fri|Sat|Sun), ([0-9]{2}) "
      "(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) ([0-9]{4}) [0-9]{2}:[0-9]{2}:[0-9]{2} "
      "[+-][0-9]{4}");
  static constexpr std::string_view kMonths = "JanFebMarAprMayJunJulAugSepOctNovDec";
  std::vector<std::string> versions;
  std::vector<int> dates;  // yyyymmdd
  bool open = false;
  for (const std::string& line : changelog) {
    SCOPED_TRACE(line);
    std::smatch match;
    if (std::regex_match(line, match, opening)) {
      EXPECT_FALSE(open) << "an entry opens inside another";
      open = true;
      versions.push_back(match[1]);
    } else if (std::regex_match(line, match, closing)) {
      EXPECT_TRUE(open) << "an entry closes that did not open";
      open = false;
      EXPECT_EQ(match[1], maintainer);
      const int year = std::stoi(match[5]);
      const auto month = static_cast<unsigned>(kMonths.find(match[4].str()) / 3 + 1);
      const auto day = static_cast<unsigned>(std::stoi(match[3]));
      EXPECT_EQ(match[2], WeekdayOf(year, month, day));
      dates.push_back(year * 10000 + static_cast<int>(month * 100 + day));
    } else if (!line.empty()) {
      EXPECT_TRUE(open && line.starts_with("  ")) << "neither an entry's line nor its frame";
    }
  }
  EXPECT_FALSE(open) << "the last entry does not close";
  ASSERT_FALSE(versions.empty());
  EXPECT_EQ(versions.front(), kVersion) << "the newest entry";
  EXPECT_EQ(dates.size(), versions.size());
  EXPECT_TRUE(std::is_sorted(dates.rbegin(), dates.rend())) << "newest entry first";
}

TEST(DocumentedVersion, ComesFromTheBuild) {
  for (const std::string& page : {CommandPage(), ConfigurationPage()}) {
    const std::string heading = SplitLines(page).at(2);
    EXPECT_NE(heading.find("\"@KESTRUNE_MAN_DATE@\" \"Kestrune @PROJECT_VERSION@\""),
              std::string::npos)
        << heading;
    EXPECT_EQ(page.find(kVersion), std::string::npos) << "a version written by hand";
  }
}

// How a run reads one kind of text file: whether a Ctrl-Z inside it ends its text, and the
// numbers of characters of a line that count (for the query file: the longest line read by
// its fields, and the character up to which a description is written).
struct TextFileRule {
  std::string kind;  // as the documents name it
  bool ctrlZEndsText = false;
  std::set<std::size_t> lineCharacters;
};

bool operator==(const TextFileRule& a, const TextFileRule& b) {
  return a.kind == b.kind && a.ctrlZEndsText == b.ctrlZEndsText &&
         a.lineCharacters == b.lineCharacters;
}

std::ostream& operator<<(std::ostream& out, const TextFileRule& rule) {
  out << rule.kind << ": Ctrl-Z " << (rule.ctrlZEndsText ? "ends" : "does not end") << " the text;";
  for (const std::size_t characters : rule.lineCharacters) out << ' ' << characters;
  return out << " characters";
}

// An Announce line of `length` characters by the usual form, with the file name `name` and a
// description of 'D's that runs to its closing quote, the line's last character.
std::string AnnounceLineOfLength(const std::string& name, std::size_t length) {
  const std::string head = "Announce " + name + " AREA + 10 2:240/1 00 00 \"    ";
  return head + std::string(length - head.size() - 1, 'D') + "\"";
}

// The length of the first line of `text` (CR LF lines) that begins with `start`, without its
// line end; 0 when none does.
std::size_t LengthOfLineStarting(const std::string& text, const std::string& start) {
  for (const std::string& line : SplitLines(text)) {
    if (line.starts_with(start)) return line.size() - (line.ends_with('\r') ? 1 : 0);
  }
  return 0;
}

// What one run makes of files that each hold a line of 300 characters and, behind it, a
// Ctrl-Z with a line after it that would show if it were read.
std::vector<TextFileRule> TextFileRulesOfARun() {
  ScratchDir dir;
  // The date pattern, which the footer's "@D" writes as it stands.
  const std::string keyword = "DATEFORMAT ";
  WriteFile("kestrune.cfg", "TPLFILENAME t.tpl\r\nHEADER h.txt\r\nFOOTER f.txt\r\n" + keyword +
                                std::string(300, 'x') + "\r\n\x1a\r\nSRCFILENAME other.que\r\n");
  WriteFile("t.tpl", "@l(@f=@d;)\r\n" + std::string(300, 'T') + "\r\n\x1a\r\nTemplate after\r\n");
  WriteFile("h.txt", std::string(300, 'H') + "\r\n\x1aHeader after\r\n");
  WriteFile("f.txt", std::string(300, 'F') + "\r\n@D\r\n\x1a" + "Footer after\r\n");
  // By its fields, a quoted name keeps its blank; by words it is cut at the blank.
  const std::size_t byFields = kMaxRecordLine;
  WriteFile("qiv.que", AnnounceLineOfLength("\"fields.zip\"", byFields) + "\r\n" +
                           AnnounceLineOfLength("\"words .zip\"", byFields + 1) + "\r\n" +
                           "Poll\x1a in the middle\r\n" +
                           "Announce AFTER.ZIP AREA + 10 2:240/1 00 00 \"    after\"\r\n");
  TestPlatform platform;
  const int status = RunKestrune(platform, platform, {"kestrune"});
  const std::string announcement = ReadFile("kestrune.out");

  std::set<std::size_t> query;
  if (announcement.find("\"fields.zip\"=") != std::string::npos &&
      announcement.find("\"words .zip\"=") == std::string::npos) {
    query.insert(byFields);
  }
  // The written description of the "fields.zip" line ("@f=@d;") ends at this character of
  // the line; its first written character is the first 'D'.
  const std::size_t listed = LengthOfLineStarting(announcement, "\"fields.zip\"=");
  if (listed > 0) {
    const std::size_t firstWritten = AnnounceLineOfLength("\"fields.zip\"", byFields).find('D') + 1;
    query.insert(firstWritten - 1 + listed - std::string_view("\"fields.zip\"=;").size());
  }
  return {
      {"configuration file",
       status == 0,
       {keyword.size() + LengthOfLineStarting(announcement, "xxx")}},
      {"template",
       announcement.find("Template after") == std::string::npos,
       {LengthOfLineStarting(announcement, "TT")}},
      {"header",
       announcement.find("Header after") == std::string::npos,
       {LengthOfLineStarting(announcement, "HH")}},
      {"footer",
       announcement.find("Footer after") == std::string::npos,
       {LengthOfLineStarting(announcement, "FF")}},
      {"query file", announcement.find("AFTER.ZIP") == std::string::npos, query},
  };
}

// The sentences of `text`, each up to a full stop followed by a blank.
std::vector<std::string> Sentences(const std::string& text) {
  return SplitAt(testing::CollapseSpace(text), ". ");
}

// What `sentences` say of the kind of file `kind`: the first sentence that names it and a
// Ctrl-Z tells whether a Ctrl-Z inside ends its text ("last byte": only the last byte does);
// the first that names it and a number of characters ("255 characters", "2,999th
// character") gives every such number.
TextFileRule DocumentedRule(const std::vector<std::string>& sentences, const std::string& kind) {
  TextFileRule rule{kind, false, {}};
  bool ctrlZTold = false;
  const std::regex characters("([0-9][0-9,]*)(th)? characters?");
  for (const std::string& sentence : sentences) {
    if (sentence.find(kind) == std::string::npos) continue;
    if (!ctrlZTold && sentence.find("Ctrl-Z") != std::string::npos) {
      ctrlZTold = true;
      rule.ctrlZEndsText = sentence.find("ends the text") != std::string::npos &&
                           sentence.find("last byte") == std::string::npos;
    }
    if (!rule.lineCharacters.empty()) continue;
    for (std::sregex_iterator it(sentence.begin(), sentence.end(), characters), end; it != end;
         ++it) {
      std::string digits = (*it)[1];
      std::erase(digits, ',');
      rule.lineCharacters.insert(std::stoul(digits));
    }
  }
  return rule;
}

// kestrune.cfg(5) and the guide state for each kind of file whether a Ctrl-Z ends its text
// and how many characters of a line count, as a run reads them.
TEST(DocumentedTextFiles, EachKindOfFileIsReadAsTheDocumentsSay) {
  const std::vector<TextFileRule> read = TextFileRulesOfARun();
  std::string pageParagraph;
  for (const std::string& paragraph : testing::ManParagraphs(ConfigurationPage())) {
    if (paragraph.find("Ctrl-Z") != std::string::npos) pageParagraph = paragraph;
  }
  const std::string guideSection = MarkdownSection(Guide(), "## Text files and line ends");
  ASSERT_FALSE(pageParagraph.empty());
  ASSERT_FALSE(guideSection.empty());
  for (const TextFileRule& rule : read) {
    EXPECT_EQ(DocumentedRule(Sentences(pageParagraph), rule.kind), rule) << "kestrune.cfg(5)";
    EXPECT_EQ(DocumentedRule(Sentences(guideSection), rule.kind), rule) << "doc/guide.md";
  }
}

// The Debian package's description (cmake/install.cmake), as the package tools show it.
std::string PackageDescription() {
  const std::string cmake = ReadSourceFile("cmake/install.cmake");
  const std::size_t start = cmake.find("string(CONCAT CPACK_PACKAGE_DESCRIPTION");
  if (start == std::string::npos) return {};
  const std::size_t end = cmake.find(')', start);
  std::string text;
  const std::regex piece("\"((?:[^\"\\\\]|\\\\.)*)\"");
  const std::string part = cmake.substr(start, end - start);
  for (std::sregex_iterator it(part.begin(), part.end(), piece), stop; it != stop; ++it) {
    // A backslash and an n in the CMake string stand for a line end.
    const std::string value = (*it)[1];
    for (std::size_t at = 0; at < value.size(); ++at) {
      const bool lineEnd = value[at] == '\\' && at + 1 < value.size() && value[at + 1] == 'n';
      text += lineEnd ? '\n' : value[at];
      at += lineEnd ? 1 : 0;
    }
  }
  return text;
}

// The description's lines fit the 80 columns of Debian's package tools, and what it says of
// the marking is what a run does: the marks are written into the query file in place, so
// that a second link to it sees them (a rewrite would leave that link the old content).
TEST(DocumentedPackage, DescriptionSaysHowTheQueryFileIsMarked) {
  const std::string description = PackageDescription();
  ASSERT_FALSE(description.empty());
  for (const std::string& line : SplitLines(description)) EXPECT_LE(line.size(), 80u) << line;
  const std::string text = testing::CollapseSpace(description);
  EXPECT_NE(text.find("marks the announced files in the query file itself, in place"),
            std::string::npos)
      << text;
  EXPECT_EQ(text.find("atomic"), std::string::npos) << text;

  ScratchDir dir;
  PlaceExampleSet();
  std::error_code error;
  std::filesystem::create_hard_link("qiv.que", "second-link.que", error);
  if (error) GTEST_SKIP() << "no hard links here: " << error.message();
  const std::string before = ReadFile("qiv.que");
  TestPlatform platform;
  ASSERT_EQ(RunKestrune(platform, platform, {"kestrune"}), 0);
  EXPECT_NE(ReadFile("qiv.que"), before);
  EXPECT_EQ(ReadFile("second-link.que"), ReadFile("qiv.que"));
}

TEST(DocumentLinks, ReachAFileAndAHeading) {
  for (const std::string document :
       {"README.md", "doc/guide.md", "doc/developing.md", "ARCHITECTURE.md"}) {
    const std::string text = ReadSourceFile(document);
    ASSERT_FALSE(text.empty()) << document;
    const std::filesystem::path directory = std::filesystem::path(document).parent_path();
    for (const std::string& target : testing::LinkTargets(text)) {
      if (target.starts_with("http://") || target.starts_with("https://")) continue;
      SCOPED_TRACE(document + ": " + target);
      const std::string file = target.substr(0, target.find('#'));
      const std::string path =
          file.empty() ? document : (directory / file).lexically_normal().generic_string();
      EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(KESTRUNE_SOURCE_DIR) / path));
      if (target.find('#') == std::string::npos) continue;
      const std::vector<std::string> anchors = testing::HeadingAnchors(ReadSourceFile(path));
      EXPECT_NE(std::find(anchors.begin(), anchors.end(), target.substr(target.find('#') + 1)),
                anchors.end());
    }
  }
}

}  // namespace
}  // namespace kestrune
