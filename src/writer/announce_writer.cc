// The announcement sections: the header copied, the body template rendered once for every
// area with its area codes and per-file lists, and the footer rendered with the run totals.

#include "writer/announce_writer.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/errors.h"
#include "common/identification.h"
#include "common/numbers.h"
#include "common/text.h"
#include "run/run_state.h"
#include "writer/description.h"
#include "writer/field_format.h"

namespace kestrune {
namespace {

// Template, header and footer lines take part with this many characters.
constexpr std::size_t kTemplateLineMax = 255;

bool IsBadArea(const AreaRecord& area) { return area.name == kBadAreaName; }
bool IsNewArea(const AreaRecord& area) { return area.name == kNewAreaName; }

std::string FileNameInRegister(const std::string& fileName, const std::string& reg) {
  if (reg == "UP") return UpperCaseText(fileName);
  if (reg == "MIXED") return fileName;
  return LowerCaseText(fileName);
}

// One file of a list: writes the list pattern's characters and codes and keeps listColumn.
// In the "<NEW>" area the file's name, size and origin are not shown, but their options
// are still consumed.
void RenderListPattern(WriterContext& context, const AreaRecord& area, const FileEntry& file,
                       const LineStore& store, std::string_view pattern) {
  const bool newArea = IsNewArea(area);
  for (std::size_t pos = 0; pos < pattern.size(); ++pos) {
    if (pattern[pos] != '@') {
      context.out.Put(pattern[pos]);
      AdvanceListColumn(context, 1);
      continue;
    }
    if (++pos >= pattern.size()) break;  // an "@" that ends the pattern has no code letter
    const char code = pattern[pos];
    switch (code) {
      case 'f':
      case 's':
      case 'S':
      case 'O':
        context.format = ParseFieldFormat(pattern, pos);
        if (newArea) break;
        if (code == 'f') {
          WriteTextField(context,
                         FileNameInRegister(file.fileName, context.settings.FILENAMEREGISTER));
        } else if (code == 'O') {
          WriteTextField(context, file.origin);
        } else {
          WriteNumberField(context, file.size);
        }
        AdvanceListColumn(context, context.format.width);
        break;
      case 'd':
        context.format = ParseFieldFormat(pattern, pos);
        WriteDescription(context.out, store, IsBadArea(area), context.format.width,
                         context.listColumn, file.queueLine);
        break;
      case 'n': {
        context.format = ParseFieldFormat(pattern, pos);
        const unsigned count = context.format.width == 0 ? 1 : context.format.width;
        for (unsigned i = 0; i < count; ++i) context.out.EndLine();
        break;
      }
      default:  // no list code: nothing is written
        break;
    }
  }
}

// The list that opens at line[pos] ("@l" with pos at the "l"): the pattern from the character
// after the one behind "l" up to the next ")" is rendered once per file, with a line end
// between files. Returns the position of the ")" (the line's length when there is none).
std::size_t RenderList(WriterContext& context, const AreaRecord& area, const LineStore& store,
                       std::string_view line, std::size_t pos) {
  const std::size_t patternStart = std::min(pos + 2, line.size());
  std::size_t close = line.find(')', patternStart);
  if (close == std::string_view::npos) close = line.size();
  const std::string_view pattern = line.substr(patternStart, close - patternStart);
  for (std::size_t i = 0; i < area.entries.size(); ++i) {
    if (i > 0) context.out.EndLine();
    context.listColumn = 0;
    RenderListPattern(context, area, area.entries[i], store, pattern);
  }
  return close;
}

void RenderBodyLine(WriterContext& context, const AreaRecord& area, const LineStore& store,
                    std::string_view line) {
  for (std::size_t pos = 0; pos < line.size(); ++pos) {
    if (line[pos] != '@') {
      context.out.Put(line[pos]);
      continue;
    }
    if (++pos >= line.size()) break;  // an "@" that ends the line has no code letter
    switch (line[pos]) {
      case 'a':
        context.format = ParseFieldFormat(line, pos);
        WriteTextField(context, IsBadArea(area) ? context.settings.BADAREANAME : area.name);
        break;
      case 'T':
        context.format = ParseFieldFormat(line, pos);
        WriteNumberField(context, AreaByteTotal(area));
        break;
      case 't':
        context.format = ParseFieldFormat(line, pos);
        WriteNumberField(context, static_cast<std::int64_t>(area.entries.size()));
        break;
      case 'l':
        pos = RenderList(context, area, store, line, pos);
        break;
      default:  // "@@" and every pair that is no body code write the letter alone
        context.out.Put(line[pos]);
        break;
    }
  }
}

void RenderFooterLine(WriterContext& context, const RunTotals& totals, std::string_view line) {
  for (std::size_t pos = 0; pos < line.size(); ++pos) {
    if (line[pos] != '@') {
      context.out.Put(line[pos]);
      continue;
    }
    if (++pos >= line.size()) break;  // an "@" that ends the line has no code letter
    switch (line[pos]) {
      case 'A':
        context.format = ParseFieldFormat(line, pos);
        WriteNumberField(context, totals.areaCount);
        break;
      case 's':
      case 'S':
        context.format = ParseFieldFormat(line, pos);
        WriteNumberField(context, totals.totalBytes);
        break;
      case 'F':
        context.format = ParseFieldFormat(line, pos);
        WriteNumberField(context, totals.totalFiles);
        break;
      case 'V':
        context.out.Write(IdentificationLine());
        break;
      default:  // no footer code: nothing is written
        break;
    }
  }
}

// Every area of the table counts, also a "<BAD>" area that the body left out.
void CountRunTotals(const AreaTable& table, RunTotals& totals) {
  totals.totalBytes = 0;
  totals.totalFiles = 0;
  for (const AreaRecord& area : table.areas) {
    totals.totalBytes = SaturatingAdd(totals.totalBytes, AreaByteTotal(area));
    totals.totalFiles += static_cast<std::uint32_t>(area.entries.size());
  }
}

}  // namespace

void WriteHeader(RunState& state, TextWriter& out) {
  state.platform.WriteConsoleLine(" - Writing header.");
  if (state.settings.HEADER.empty()) return;
  TextReader header(state.platform);
  if (header.Open(state.settings.HEADER) != 0) {
    state.platform.WriteConsoleLine(" ? Header not found.");
    return;
  }
  std::string line;
  while (header.ReadLine(line, kTemplateLineMax)) {
    out.Write(line);
    out.EndLine();
  }
  header.Close();
}

void WriteAnnounce(RunState& state, TextWriter& out) {
  state.platform.WriteConsoleLine(" - Writing announce.");
  WriterContext context{out, state.settings, {}, 0};
  for (const AreaRecord& area : state.areaTable.areas) {
    if (area.name.empty()) break;
    // The template is read afresh for every area, also for one that is left out.
    TextReader body(state.platform);
    if (body.Open(state.settings.TPLFILENAME) != 0) {
      throw FatalEnd{" ! Template file not found. Exiting", 3};
    }
    if (IsBadArea(area) && state.settings.BADAREANAME.empty()) {
      body.Close();
      continue;
    }
    std::string line;
    while (body.ReadLine(line, kTemplateLineMax)) {
      RenderBodyLine(context, area, state.lineStore, line);
      out.EndLine();
    }
    body.Close();
  }
}

void WriteFooter(RunState& state, TextWriter& out) {
  state.platform.WriteConsoleLine(" - Writing footer.");
  CountRunTotals(state.areaTable, state.totals);
  if (state.settings.FOOTER.empty()) return;
  TextReader footer(state.platform);
  if (footer.Open(state.settings.FOOTER) != 0) {
    state.platform.WriteConsoleLine(" ? Footer not found.");
    return;
  }
  WriterContext context{out, state.settings, {}, 0};
  std::string line;
  while (footer.ReadLine(line, kTemplateLineMax)) {
    RenderFooterLine(context, state.totals, line);
    out.EndLine();
  }
  footer.Close();
}

}  // namespace kestrune
