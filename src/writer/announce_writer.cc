// The announcement sections: the header copied (or rendered with the footer's codes when
// asked), the body template rendered once for every area with its area codes and per-file
// lists, and the footer rendered with the run totals.
// Body lines, list patterns and footer lines are scanned alike; each section has its own
// table of codes and its own rule for an "@" pair that is none of them.

#include "writer/announce_writer.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/errors.h"
#include "common/identification.h"
#include "common/text.h"
#include "writer/description.h"
#include "writer/field_format.h"

namespace kestrune {
namespace {

bool IsBadArea(const AreaRecord& area) { return area.name == kBadAreaName; }
bool IsNewArea(const AreaRecord& area) { return area.name == kNewAreaName; }

std::string FileNameInRegister(const std::string& fileName, FileNameRegister reg) {
  switch (reg) {
    case FileNameRegister::kUp:
      return UpperCaseText(fileName);
    case FileNameRegister::kDown:
      return LowerCaseText(fileName);
    case FileNameRegister::kMixed:
      break;
  }
  return fileName;
}

// One code of a section: the letter behind "@" and what it writes. `pos` is at the letter
// on entry and at the last character the code consumed on return.
template <typename Section>
struct Code {
  char letter;
  void (*render)(Section& section, std::string_view text, std::size_t& pos);
};

// Scans `text` once: each run of plain characters goes to section.Plain, each "@" pair to
// its code in `codes`, and a pair that is none of them to section.NoCode. An "@" that ends
// the text has no code letter and writes nothing.
template <typename Section, std::size_t N>
void RenderCodes(Section& section, const std::array<Code<Section>, N>& codes,
                 std::string_view text) {
  for (std::size_t pos = 0; pos < text.size(); ++pos) {
    const std::size_t at = std::min(text.find('@', pos), text.size());
    if (at != pos) {
      section.Plain(text.substr(pos, at - pos));
      pos = at;
      if (pos == text.size()) break;
    }
    if (++pos == text.size()) break;
    const auto code = std::find_if(codes.begin(), codes.end(),
                                   [&](const Code<Section>& c) { return c.letter == text[pos]; });
    if (code == codes.end()) {
      section.NoCode(text[pos]);
    } else {
      code->render(section, text, pos);
    }
  }
}

// One file of a list. Plain characters advance the list column; a pair that is no list
// code writes nothing. In the "<NEW>" area the file's name, size and origin are not shown,
// but their options are still consumed.
struct ListFile {
  WriterContext& context;
  const AreaRecord& area;
  const FileEntry& file;
  const LineStore& store;

  void Plain(std::string_view text) {
    context.out.Write(text);
    AdvanceListColumn(context, text.size());
  }
  void NoCode(char) {}

  // A field of the file, followed by the column's advance by its width.
  template <typename WriteField>
  void Field(std::string_view text, std::size_t& pos, WriteField write) {
    context.format = ParseFieldFormat(text, pos);
    if (IsNewArea(area)) return;
    write();
    AdvanceListColumn(context, context.format.width);
  }
};

constexpr std::array<Code<ListFile>, 6> kListPatternCodes = {{
    {'f',
     [](ListFile& l, std::string_view text, std::size_t& pos) {
       l.Field(text, pos, [&] {
         WriteTextField(l.context,
                        FileNameInRegister(l.file.fileName, l.context.settings.fileNameRegister));
       });
     }},
    {'s',
     [](ListFile& l, std::string_view text, std::size_t& pos) {
       l.Field(text, pos, [&] { WriteNumberField(l.context, l.file.size); });
     }},
    {'S',
     [](ListFile& l, std::string_view text, std::size_t& pos) {
       l.Field(text, pos, [&] { WriteNumberField(l.context, l.file.size); });
     }},
    {'O',
     [](ListFile& l, std::string_view text, std::size_t& pos) {
       l.Field(text, pos, [&] { WriteTextField(l.context, l.file.origin); });
     }},
    {'d',
     [](ListFile& l, std::string_view text, std::size_t& pos) {
       l.context.format = ParseFieldFormat(text, pos);
       WriteDescription(
           l.context.out, l.store, l.file.queueLine, IsBadArea(l.area),
           {l.context.format.width, l.context.listColumn, l.context.settings.wordWrap});
     }},
    {'n',
     [](ListFile& l, std::string_view text, std::size_t& pos) {
       l.context.format = ParseFieldFormat(text, pos);
       const unsigned count = l.context.format.width == 0 ? 1 : l.context.format.width;
       for (unsigned i = 0; i < count; ++i) l.context.out.EndLine();
     }},
}};

// "@D" in a body or footer line: the run's date and time as a text field.
template <typename Section>
void RenderDate(Section& section, std::string_view text, std::size_t& pos) {
  section.context.format = ParseFieldFormat(text, pos);
  WriteTextField(section.context, section.dateText);
}

// One template line for one area. A pair that is no body code writes its letter alone.
struct BodyLine {
  WriterContext& context;
  const AreaRecord& area;
  const LineStore& store;
  std::string_view dateText;  // what "@D" writes

  void Plain(std::string_view text) { context.out.Write(text); }
  void NoCode(char letter) { context.out.Put(letter); }
};

// The list that opens at text[pos] ("@l" with pos at the "l"): the pattern from the
// character after the one behind "l" up to the next ")" is rendered once per file, with a
// line end between files. Leaves pos at the ")" (the line's end when there is none).
void RenderList(BodyLine& line, std::string_view text, std::size_t& pos) {
  const std::size_t patternStart = std::min(pos + 2, text.size());
  const std::size_t close = std::min(text.find(')', patternStart), text.size());
  const std::string_view pattern = text.substr(patternStart, close - patternStart);
  for (std::size_t i = 0; i < line.area.entries.size(); ++i) {
    if (i > 0) line.context.out.EndLine();
    line.context.listColumn = 0;
    ListFile file{line.context, line.area, line.area.entries[i], line.store};
    RenderCodes(file, kListPatternCodes, pattern);
  }
  pos = close;
}

constexpr std::array<Code<BodyLine>, 5> kBodyLineCodes = {{
    {'a',
     [](BodyLine& b, std::string_view text, std::size_t& pos) {
       b.context.format = ParseFieldFormat(text, pos);
       WriteTextField(b.context, IsBadArea(b.area) ? b.context.settings.badAreaName : b.area.name);
     }},
    {'T',
     [](BodyLine& b, std::string_view text, std::size_t& pos) {
       b.context.format = ParseFieldFormat(text, pos);
       WriteNumberField(b.context, AreaByteTotal(b.area));
     }},
    {'t',
     [](BodyLine& b, std::string_view text, std::size_t& pos) {
       b.context.format = ParseFieldFormat(text, pos);
       WriteNumberField(b.context, static_cast<std::int64_t>(b.area.entries.size()));
     }},
    {'l', RenderList},
    {'D', RenderDate<BodyLine>},
}};

// One footer line, or a header line when the header is rendered. A pair that is no footer
// code writes nothing.
struct FooterLine {
  WriterContext& context;
  const RunTotals& totals;
  std::string_view dateText;  // what "@D" writes

  void Plain(std::string_view text) { context.out.Write(text); }
  void NoCode(char) {}
};

// A footer code that writes one of the run totals as a number field.
template <auto RunTotals::*total>
void RenderTotal(FooterLine& f, std::string_view text, std::size_t& pos) {
  f.context.format = ParseFieldFormat(text, pos);
  WriteNumberField(f.context, static_cast<std::int64_t>(f.totals.*total));
}

constexpr std::array<Code<FooterLine>, 6> kFooterLineCodes = {{
    {'A', RenderTotal<&RunTotals::areaCount>},
    {'s', RenderTotal<&RunTotals::totalBytes>},
    {'S', RenderTotal<&RunTotals::totalBytes>},
    {'F', RenderTotal<&RunTotals::totalFiles>},
    // The identification line takes no options: what follows it is ordinary text.
    {'V', [](FooterLine& f, std::string_view,
             std::size_t&) { f.context.out.Write(IdentificationLine()); }},
    {'D', RenderDate<FooterLine>},
}};

// Renders every line of `file` (open) through `renderLine` and ends each with a line end.
template <typename RenderLine>
void RenderLines(TextReader& file, TextWriter& out, RenderLine renderLine) {
  std::string line;
  while (file.ReadLine(line, kShortStringMax)) {
    renderLine(std::string_view(line));
    out.EndLine();
  }
  file.Close();
}

// Renders every line of `file` (open) with the footer's codes.
void RenderFooterLines(TextReader& file, const Settings& settings, const RunTotals& totals,
                       std::string_view dateText, TextWriter& out) {
  WriterContext context{out, settings, {}, 0};
  FooterLine line{context, totals, dateText};
  RenderLines(file, out, [&](std::string_view text) { RenderCodes(line, kFooterLineCodes, text); });
}

// The lines of the body template, each with the characters a line is rendered from; a
// template that cannot be opened ends the run.
std::vector<std::string> ReadTemplateLines(Platform& platform, const Settings& settings) {
  TextReader file(platform);
  if (file.OpenRegular(settings.templateFileName) != 0) {
    throw FatalEnd{" ! Template file not found. Exiting", ExitStatus::kTemplateMissing};
  }
  std::vector<std::string> lines;
  for (std::string line; file.ReadLine(line, kShortStringMax);) lines.push_back(line);
  file.Close();
  return lines;
}

}  // namespace

std::string WriteHeader(Platform& platform, const Settings& settings, const RunTotals& totals,
                        std::string_view dateText, TextWriter& out) {
  if (settings.headerFileName.empty()) return {};
  TextReader header(platform);
  if (header.OpenRegular(settings.headerFileName) != 0) return " ? Header not found.";
  if (settings.headerCodes) {
    RenderFooterLines(header, settings, totals, dateText, out);
  } else {
    RenderLines(header, out, [&](std::string_view line) { out.Write(line); });
  }
  return {};
}

void WriteBody(Platform& platform, const Settings& settings, const AreaTable& table,
               const LineStore& store, std::string_view dateText, TextWriter& out) {
  // The template is read once, whenever the table holds an area, also when that area is a
  // "<BAD>" area that is left out.
  if (table.areas.empty()) return;
  const std::vector<std::string> templateLines = ReadTemplateLines(platform, settings);
  WriterContext context{out, settings, {}, 0};
  for (const AreaRecord& area : table.areas) {
    if (IsBadArea(area) && settings.badAreaName.empty()) continue;
    BodyLine line{context, area, store, dateText};
    for (const std::string& text : templateLines) {
      RenderCodes(line, kBodyLineCodes, text);
      out.EndLine();
    }
  }
}

std::string WriteFooter(Platform& platform, const Settings& settings, const RunTotals& totals,
                        std::string_view dateText, TextWriter& out) {
  if (settings.footerFileName.empty()) return {};
  TextReader footer(platform);
  if (footer.OpenRegular(settings.footerFileName) != 0) return " ? Footer not found.";
  RenderFooterLines(footer, settings, totals, dateText, out);
  return {};
}

}  // namespace kestrune
