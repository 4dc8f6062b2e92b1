// Checks the documents against the program's own tables. Every configuration keyword,
// template code (with the options it acts on), command-line option and exit status is in the
// user guide and in the manual pages, and they name no other; README, guide and kestrune(1)
// state the busy flag's wait as the code has it; guide and kestrune(1) say alike what each
// exit status leaves behind, and whole runs that end with each status leave just that; the
// change log's newest entry is the build's version; the links between the documents reach
// a file and a heading.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <filesystem>
#include <optional>
#include <regex>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/exit_status.h"
#include "common/version.h"
#include "config/config_reader.h"
#include "doc_text.h"
#include "run/command_line.h"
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
    // Six looks one minute apart, as the documents say: a pause between each two.
    EXPECT_EQ(platform.sleeps,
              std::vector<unsigned>(kDefaultWaitMinutes, kBusyFlagPauseMilliseconds));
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
  const unsigned looks = kDefaultWaitMinutes + 1;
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
              Minutes(kDefaultWaitMinutes * kBusyFlagPauseMilliseconds)},
             document);
}

TEST(DocumentedBusyFlag, ReadmeGuideAndManualPageStateTheWaitAsTheCodeHasIt) {
  ExpectWaitAsTheCodeHasIt(testing::MarkdownParagraphs(ReadSourceFile("README.md")), "README.md");
  ExpectWaitAsTheCodeHasIt(testing::MarkdownParagraphs(Guide()), "doc/guide.md");
  ExpectWaitAsTheCodeHasIt(testing::ManParagraphs(CommandPage()), "kestrune(1)");
}

TEST(DocumentedVersion, ComesFromTheBuild) {
  const std::vector<std::string> changelog = SplitLines(ReadSourceFile("doc/changelog"));
  ASSERT_FALSE(changelog.empty());
  EXPECT_EQ(changelog.front(), "Kestrune " + std::string(kVersion)) << "the newest entry";
  for (const std::string& page : {CommandPage(), ConfigurationPage()}) {
    const std::string heading = SplitLines(page).at(2);
    EXPECT_NE(heading.find("\"@KESTRUNE_MAN_DATE@\" \"Kestrune @PROJECT_VERSION@\""),
              std::string::npos)
        << heading;
    EXPECT_EQ(page.find(kVersion), std::string::npos) << "a version written by hand";
  }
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
