// The check of a configuration: its own lines through the configuration check, then each file
// that a run would read, in the role the configuration gives it.

#include "run/check.h"

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "common/errors.h"
#include "common/numbers.h"
#include "common/text.h"
#include "common/text_check.h"
#include "common/text_file.h"
#include "query/area_selection.h"
#include "query/line_reading.h"
#include "query/queue_record.h"
#include "run/busy_flag.h"
#include "run/config_check.h"
#include "run/file_roles.h"
#include "writer/template_check.h"

namespace kestrune {
namespace {

// A file that the configuration names, in its role (the query file, the template, the
// header or the footer), under the name its keyword (FileRoleText) gives it.
struct NamedFile {
  FileRole role;
  std::string name;
};

// Opens the regular file `name` with `file`, hands the reading to `read` and closes the file.
// Returns 0, or the error number of the failed open, read or close: a check reports a file
// that it cannot read as a finding and goes on, where a run would stop.
template <typename Read>
int ReadWholeFile(TextReader& file, const std::string& name, Read read) {
  try {
    if (const int error = file.OpenRegular(name); error != 0) return error;
    read();
    file.Close();
  } catch (const IoErrorStop& stop) {
    return stop.error;
  }
  return 0;
}

// The problems a text file's lines have as lines, whatever the file is for, and a note of a
// byte-order mark, which a run skips as well.
void CheckLines(const std::string& name, const CheckedLines& text, std::vector<Finding>& findings) {
  if (text.byteOrderMark) {
    findings.push_back({name, 1,
                        "The file begins with a UTF-8 byte-order mark (EF BB BF): it is skipped",
                        FindingKind::kNote});
  }
  const std::string limit = DecimalText(kShortStringMax);
  for (const std::uint32_t line : text.longLines) {
    findings.push_back(
        {name, line,
         "Line longer than " + limit + " characters: only the first " + limit + " are read"});
  }
}

// A lone carriage return in a file with line-feed line ends; `ctrlZ` as the reader of that
// file has it, and a note rather than a problem where `kind` says so (in the query file, whose
// lines are the processor's, it is an ordinary character that a run keeps as it is). Returns
// 0 or the error number of the failed read.
int CheckLineEnds(Platform& platform, const std::string& name, CtrlZRule ctrlZ,
                  std::vector<Finding>& findings, FindingKind kind = FindingKind::kProblem) {
  LoneCarriageReturns lone;
  const int error = FindLoneCarriageReturns(platform, name, ctrlZ, lone);
  if (error == 0 && lone.count > 0) {
    findings.push_back({name, lone.firstLine,
                        "Carriage return without a line feed in a file with LF line ends: it "
                        "does not end the line (" +
                            DecimalText(static_cast<std::int64_t>(lone.count)) + " in this file)",
                        kind});
  }
  return error;
}

// Announce lines of the query file that are listed one by one; the rest are counted.
constexpr std::size_t kListedLinesByWords = 10;

// Some of the lines of one kind, listed by number, and how many there are.
struct ListedLines {
  std::vector<std::uint32_t> first;  // at most kListedLinesByWords
  std::uint64_t count = 0;

  void Add(std::uint32_t line) {
    if (first.size() < kListedLinesByWords) first.push_back(line);
    ++count;
  }
};

// What the check takes from the Announce lines of the query file as it is now.
struct QueryFileFacts {
  std::set<std::string> areas;  // every area field, as the reader takes it
  ListedLines byWords;          // the lines read by words
  ListedLines unmarkable;       // the due lines that no mark could set
};

// A due line whose reading took no flags digit that a mark changes.
bool IsUnmarkable(std::string_view line, const LineReading& reading) {
  return !IsAnnouncedBefore(reading.flags) && !CanBeMarked(line, reading);
}

// Reads the Announce lines of the query file `name` as a run reads them. Returns 0 or the
// error number with which it cannot be read.
int ReadQueryFileFacts(Platform& platform, const std::string& name, QueryFileFacts& facts) {
  TextReader file(platform, CtrlZRule::kOnlyAsLastByte);
  return ReadWholeFile(file, name, [&] {
    std::string_view line;
    LineExtent extent;
    LineReading reading;
    std::string unquoted;
    for (std::uint32_t number = 1; file.ReadLineView(line, kMaxRecordLine, &extent); ++number) {
      if (ReadQueryLine(line, extent.length, ReadingDepth::kWhole, reading) == LineKind::kOther) {
        continue;
      }
      facts.areas.insert(std::string(NameValueOf(line, reading, reading.areaTag, unquoted)));
      if (IsUnmarkable(line, reading)) facts.unmarkable.Add(number);
      if (reading.kind != LineKind::kByFields) facts.byWords.Add(number);
    }
  });
}

// Notes at the lines `lines` names, each saying `text`, and one counting the rest as `more`.
void NoteListedLines(const std::string& name, const ListedLines& lines, const std::string& text,
                     const std::string& more, std::vector<Finding>& findings) {
  for (const std::uint32_t line : lines.first) {
    findings.push_back({name, line, text, FindingKind::kNote});
  }
  if (lines.count > lines.first.size()) {
    findings.push_back(
        {name, 0, DecimalText(static_cast<std::int64_t>(lines.count - lines.first.size())) + more,
         FindingKind::kNote});
  }
}

// Announce lines that the record codec cannot read back: the run reads them by words, so a
// quoted name with blanks, or fields apart by more than one blank, may not be what it
// files; and due lines that no mark could set, which a run leaves out. Notes: the processor
// may well have written them so.
void NoteLinesOfTheQueryFile(const std::string& name, const QueryFileFacts& facts,
                             std::vector<Finding>& findings) {
  NoteListedLines(name, facts.byWords,
                  "Announce line read by words, not by its fields: the record codec cannot read "
                  "it back exactly",
                  " more Announce lines read by words", findings);
  NoteListedLines(name, facts.unmarkable,
                  "Due Announce line that cannot be marked (its flags are not two digits with bit "
                  "0 clear): a run leaves it out",
                  " more due Announce lines that cannot be marked", findings);
}

// Area masks that take no area of the query file as it is now: maybe meant for areas still
// to come, maybe misspelt. Notes at the lines that give them.
void NoteMasksMatchingNoArea(const std::string& configurationName,
                             const ConfigurationCheck& configuration, const QueryFileFacts& facts,
                             const std::string& queryName, std::vector<Finding>& findings) {
  for (const ConfigurationCheck::MaskLine& mask : configuration.masks) {
    const bool matches =
        std::any_of(facts.areas.begin(), facts.areas.end(),
                    [&](const std::string& area) { return MatchesMask(mask.mask, area); });
    if (matches) continue;
    findings.push_back({configurationName, mask.line,
                        std::string(mask.keyword) + " mask " + QuotedText(mask.mask) +
                            " matches no area of " + queryName + " as it is now",
                        FindingKind::kNote});
  }
}

// The number of the configuration line that names the file of `role`; 0 for a default, or
// for a role that no line names (the busy flag).
std::uint32_t LineOf(const ConfigurationCheck& configuration, FileRole role) {
  const auto line = configuration.keywordLines.find(FileRoleText(role));
  return line == configuration.keywordLines.end() ? 0 : line->second;
}

// The log: a run appends to the file that stands at its name (a regular file, a device or a
// FIFO) or makes one there. A directory there, or a directory in which no file can be made,
// leaves a run without its log; no reason to stop, but a problem to mend.
void CheckLogFile(Platform& platform, const std::string& configurationName,
                  const ConfigurationCheck& configuration, std::vector<Finding>& findings) {
  const std::string& name = configuration.settings.logFileName;
  if (name.empty()) return;
  FilePlace place;
  int error = WalkTo(platform, name, LastLink::kFollow, place);
  FileStatus status;
  if (error == 0 && place.directory.Status(place.leaf, status) == 0) {
    if (status.kind != FileKind::kDirectory) return;
    findings.push_back({configurationName, LineOf(configuration, FileRole::kLogFile),
                        "The LOGFILE " + name + " is a directory: a run goes on without a log"});
    return;
  }
  if (error == 0) error = place.directory.MayCreate();
  if (error == 0) return;
  findings.push_back({configurationName, LineOf(configuration, FileRole::kLogFile),
                      "Cannot create the LOGFILE " + name + " in its directory: " +
                          ErrorDescription(platform, error) + "; a run goes on without a log"});
}

// The files a run creates in a directory of their own choosing: each must be creatable there
// (the announcement is written beside its name and renamed into place), and a flag must be a
// regular file where one stands already.
void CheckCreatableFiles(Platform& platform, const std::string& configurationName,
                         const ConfigurationCheck& configuration, std::vector<Finding>& findings) {
  const Settings& settings = configuration.settings;
  for (const FileRole role :
       {FileRole::kAnnouncement, FileRole::kCompletionFlag, FileRole::kBusyFlag}) {
    const std::string name = FileNameOf(role, settings);
    if (name.empty()) continue;
    // Walked as the run walks it; a link of another user on the way is reported apart.
    FilePlace place;
    int error = WalkTo(platform, name, LastLinkOf(role), place);
    if (error == 0) error = place.directory.MayCreate();
    const std::uint32_t lineNumber = LineOf(configuration, role);
    std::string what(FileRoleText(role));
    if (what.starts_with("the ")) what.erase(0, 4);
    // A flag must be a regular file or absent.
    FileStatus status;
    if (error == 0 && role != FileRole::kAnnouncement &&
        place.directory.Status(place.leaf, status) == 0 && CannotBeAFlag(status.kind)) {
      findings.push_back({configurationName, lineNumber, IrregularFlagText(role, name)});
      continue;
    }
    if (error == 0) continue;
    findings.push_back({configurationName, lineNumber,
                        "Cannot create the " + what + " " + name +
                            " in its directory: " + ErrorDescription(platform, error)});
  }
}

// Reads the lines of `name` for a check; a file that cannot be read gives the error number.
// Only a regular file is read, so that a pipe or a device never holds up a check.
int ReadForCheck(Platform& platform, const std::string& name, CheckedLines& text) {
  TextReader file(platform);
  return ReadWholeFile(file, name, [&] { text = ReadLinesForCheck(file); });
}

// Footer codes in a header that is copied unchanged: maybe meant, maybe a missing
// HEADERCODES; a note for each line that holds one.
void NoteCodesInCopiedHeader(const std::string& name, const CheckedLines& text,
                             std::vector<Finding>& findings) {
  for (std::size_t index = 0; index < text.lines.size(); ++index) {
    const std::vector<std::string_view> codes = FooterCodesInCopiedLine(text.lines[index]);
    if (codes.empty()) continue;
    findings.push_back({name, static_cast<std::uint32_t>(index + 1),
                        QuotedText(codes.front()) +
                            " is written as it stands: without HEADERCODES YES the header is "
                            "copied unchanged",
                        FindingKind::kNote});
  }
}

// Checks one file in its role; a header whose codes are rendered (HEADERCODES) is checked as
// footer lines. Returns 0, or the error number with which it cannot be read.
int CheckFile(Platform& platform, const NamedFile& file, bool headerCodes,
              std::vector<Finding>& findings) {
  // The query file's lines are the processor's: only what a run makes of them is told.
  if (file.role == FileRole::kQueryFile) {
    return CheckLineEnds(platform, file.name, CtrlZRule::kOnlyAsLastByte, findings,
                         FindingKind::kNote);
  }
  CheckedLines text;
  if (const int error = ReadForCheck(platform, file.name, text); error != 0) return error;
  if (const int error = CheckLineEnds(platform, file.name, CtrlZRule::kEndsText, findings);
      error != 0) {
    return error;
  }
  CheckLines(file.name, text, findings);
  if (file.role == FileRole::kHeader && !headerCodes) {
    NoteCodesInCopiedHeader(file.name, text, findings);
    return 0;
  }
  const TemplateSection section =
      file.role == FileRole::kTemplate ? TemplateSection::kBody : TemplateSection::kFooter;
  for (std::size_t index = 0; index < text.lines.size(); ++index) {
    for (std::string& problem : CheckTemplateLine(section, text.lines[index])) {
      findings.push_back({file.name, static_cast<std::uint32_t>(index + 1), std::move(problem)});
    }
  }
  return 0;
}

// "Cannot read", reported at the configuration line that named the file, or for the whole
// configuration when the name is the default.
Finding UnreadableFile(const Platform& platform, const std::string& configurationName,
                       const ConfigurationCheck& configuration, const NamedFile& file, int error) {
  const std::string_view keyword = FileRoleText(file.role);
  const bool byDefault = !configuration.keywordLines.contains(keyword);
  return {configurationName, LineOf(configuration, file.role),
          "Cannot read the " + std::string(keyword) + " file " + file.name +
              (byDefault ? " (the default)" : "") + ": " + ErrorDescription(platform, error)};
}

// Orders the findings by file, each file where its first finding stood (the configuration
// file first), and within a file by line, the findings about the whole file (line 0) after
// the numbered ones; findings of one line stay in the order found.
void SortByFileAndLine(std::vector<Finding>& findings) {
  std::vector<std::string> files;
  for (const Finding& finding : findings) {
    if (std::find(files.begin(), files.end(), finding.fileName) == files.end()) {
      files.push_back(finding.fileName);
    }
  }
  const auto rank = [&](const Finding& finding) {
    return std::find(files.begin(), files.end(), finding.fileName) - files.begin();
  };
  std::stable_sort(findings.begin(), findings.end(), [&](const Finding& a, const Finding& b) {
    const auto place = [&](const Finding& finding) {
      return std::tuple(rank(finding), finding.line == 0, finding.line);
    };
    return place(a) < place(b);
  });
}

// A reason for which a run refuses to start, at the configuration line of `role` (0 for a
// default or the busy flag), in the words of the run's own message.
Finding RunRefusal(const std::string& configurationName, const ConfigurationCheck& configuration,
                   FileRole role, std::string text) {
  return {configurationName, LineOf(configuration, role), std::move(text)};
}

}  // namespace

std::vector<Finding> CheckConfigurationFiles(Platform& platform,
                                             const std::string& configurationName) {
  CheckedLines text;
  if (const int error = ReadForCheck(platform, configurationName, text); error != 0) {
    return {{configurationName, 0,
             "Cannot read the configuration file: " + ErrorDescription(platform, error)}};
  }
  std::vector<Finding> findings;
  CheckLineEnds(platform, configurationName, CtrlZRule::kEndsText, findings);
  CheckLines(configurationName, text, findings);
  ConfigurationCheck configuration = CheckConfiguration(configurationName, text.lines);
  findings.insert(findings.end(), configuration.findings.begin(), configuration.findings.end());

  const Settings& settings = configuration.settings;
  for (const FileRole role :
       {FileRole::kQueryFile, FileRole::kTemplate, FileRole::kHeader, FileRole::kFooter}) {
    const NamedFile file{role, FileNameOf(role, settings)};
    // An empty name: no header or footer, or a name already reported as missing.
    if (file.name.empty()) continue;
    std::vector<Finding> found;
    if (const int error = CheckFile(platform, file, settings.headerCodes, found); error != 0) {
      findings.push_back(UnreadableFile(platform, configurationName, configuration, file, error));
      continue;
    }
    findings.insert(findings.end(), found.begin(), found.end());
  }
  // Files in two roles and files written through another user's link, by the run's own
  // rules, at the line that names the role.
  for (const FileRoleCollision& collision :
       FindFileRoleCollisions(platform, settings, configurationName)) {
    findings.push_back(RunRefusal(configurationName, configuration, collision.first,
                                  FileRoleCollisionText(collision)));
  }
  for (const ForeignLink& link : FindForeignLinks(platform, settings)) {
    findings.push_back(
        RunRefusal(configurationName, configuration, link.role, ForeignLinkText(link)));
  }
  CheckCreatableFiles(platform, configurationName, configuration, findings);
  CheckLogFile(platform, configurationName, configuration, findings);
  QueryFileFacts facts;
  if (!settings.sourceFileName.empty() &&
      ReadQueryFileFacts(platform, settings.sourceFileName, facts) == 0) {
    NoteLinesOfTheQueryFile(settings.sourceFileName, facts, findings);
    NoteMasksMatchingNoArea(configurationName, configuration, facts, settings.sourceFileName,
                            findings);
  }
  SortByFileAndLine(findings);
  return findings;
}

}  // namespace kestrune
