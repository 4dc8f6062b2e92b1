// The announcement sections: the header copied (or rendered with the footer's codes when
// asked), the body template rendered once for every area with its area codes and per-file
// lists, and the footer rendered with the run totals.
// Body lines, list patterns and footer lines are scanned alike (ScanTemplateText, over the
// code tables of template_codes.h); each section writes what its codes stand for and has its
// own rule for an "@" pair that is none of them.

#include "writer/announce_writer.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/errors.h"
#include "common/identification.h"
#include "common/text.h"
#include "writer/description.h"
#include "writer/field_format.h"
#include "writer/template_codes.h"
#include "writer/text_measure.h"

namespace kestrune {
namespace {

bool IsBadArea(const AreaRecord& area) { return area.name == kBadAreaName; }
bool IsNewArea(const AreaRecord& area) { return area.name == kNewAreaName; }

// The file name in the letter case `reg` asks for; a changed name is kept in `changed`.
std::string_view FileNameInRegister(const std::string& fileName, FileNameRegister reg,
                                    std::string& changed) {
  switch (reg) {
    case FileNameRegister::kUp:
      return changed = UpperCaseText(fileName);
    case FileNameRegister::kDown:
      return changed = LowerCaseText(fileName);
    case FileNameRegister::kMixed:
      break;
  }
  return fileName;
}

// The text of the query file in the announcement's character set. Each value is converted
// where it is first written, once for each list that writes it, into buffers that every file
// and area of the body reuse; its characters without a counterpart are counted once, however
// many lists write it.
struct QueryText {
  const TextConversion& conversion;
  std::uint64_t unconverted = 0;  // the characters without a counterpart, over the whole body
  // For each file of the current area, the values counted already (ValueBit).
  std::vector<std::uint8_t> counted;
};

enum ValueBit : std::uint8_t { kFileNameBit = 1, kOriginBit = 2, kDescriptionBit = 4 };

// One value of the query file as the announcement writes it. Forget() before each new value.
class ConvertedValue {
 public:
  // `value` converted, `found` counting its characters without a counterpart at its
  // conversion (nothing when it was converted before).
  std::string_view Of(std::string_view value, const TextConversion& conversion,
                      std::uint64_t& found) {
    if (!conversion.Converts()) return value;
    if (!done_) {
      shown_ = conversion.Convert(value, text_, found);
      done_ = true;
    }
    return shown_;
  }
  void Forget() { done_ = false; }

 private:
  std::string text_;
  std::string_view shown_;
  bool done_ = false;
};

// The converted values of one file of a list.
struct ConvertedFile {
  ConvertedValue fileName;
  ConvertedValue origin;
  ConvertedValue description;

  void Forget() {
    fileName.Forget();
    origin.Forget();
    description.Forget();
  }
};

// A text field written through `context`, counted as the section's measure counts.
std::uint8_t WriteText(WriterContext& context, const FieldFormat& format, std::string_view text) {
  return WriteTextField(context.out, format, text, context.measure);
}

// A number field written through `context`, in its number style and digit separator.
std::uint8_t WriteNumber(WriterContext& context, const FieldFormat& format, std::int64_t value) {
  return WriteNumberField(context.out, format, context.settings.separator, value);
}

// One piece of a list pattern as the scanner finds it: a run of plain characters, or a list
// code with its options read. A pair that is no list code, and a lone "@", write nothing and
// leave no piece.
struct ListPiece {
  std::string_view plain;  // when `code` is null
  const TemplateCode* code = nullptr;
  FieldFormat format;       // a field's options
  std::uint8_t number = 0;  // "@d"'s wrap width, "@n"'s count
};

// The pieces of a list pattern, scanned once for all the files of an area.
struct ListPieces {
  std::vector<ListPiece> pieces;

  void Plain(std::string_view text) {
    ListPiece piece;
    piece.plain = text;
    pieces.push_back(piece);
  }
  void NoCode(char) {}
  void LoneAt() {}
  void Code(const TemplateCode& code, std::string_view text, std::size_t& pos) {
    ListPiece piece;
    piece.code = &code;
    switch (code.options) {
      case CodeOptions::kWidthAlignment:
      case CodeOptions::kField:
        piece.format = ParseFieldFormat(text, pos);
        break;
      case CodeOptions::kWidth:
        piece.number = ParseNumberOption(text, pos);
        break;
      case CodeOptions::kNone:
        break;
    }
    pieces.push_back(piece);
  }
};

// One file of a list, rendered from the list's pieces. Plain characters advance the list
// column. In the "<NEW>" area the file's name, size and origin are not shown.
struct ListFile {
  WriterContext& context;
  const AreaRecord& area;
  const FileEntry& file;
  std::size_t index;  // of the file in the area
  const LineStore& store;
  QueryText& query;
  ConvertedFile& converted;

  void Render(std::span<const ListPiece> pieces) {
    const TextMeasure measure = context.measure;
    for (const ListPiece& piece : pieces) {
      if (piece.code == nullptr) {
        context.out.Write(piece.plain);
        AdvanceListColumn(context, CharacterCount(piece.plain, measure));
      } else {
        Code(*piece.code, piece);
      }
    }
  }

  // `text`, the value of `bit`, in the announcement's character set.
  std::string_view Converted(ConvertedValue& value, std::string_view text, ValueBit bit) {
    if (!query.conversion.Converts()) return text;
    std::uint64_t found = 0;
    const std::string_view shown = value.Of(text, query.conversion, found);
    if ((query.counted[index] & bit) == 0) query.unconverted += found;
    query.counted[index] |= bit;
    return shown;
  }

  void Code(const TemplateCode& code, const ListPiece& piece) {
    switch (code.value) {
      case CodeValue::kFileName:
        Field([&] {
          std::string changed;
          const std::string_view name =
              FileNameInRegister(file.fileName, context.settings.fileNameRegister, changed);
          return WriteText(context, piece.format,
                           Converted(converted.fileName, name, kFileNameBit));
        });
        return;
      case CodeValue::kFileSize:
        Field([&] { return WriteNumber(context, piece.format, file.size); });
        return;
      case CodeValue::kFileOrigin:
        Field([&] {
          return WriteText(context, piece.format,
                           Converted(converted.origin, file.origin, kOriginBit));
        });
        return;
      case CodeValue::kDescription:
        WriteDescription(
            context.out,
            Converted(converted.description, store.lines[file.storedAt].shown, kDescriptionBit),
            {piece.number, context.listColumn, context.settings.wordWrap, context.measure});
        return;
      case CodeValue::kLineEnds:
        WriteLineEnds(piece.number);
        return;
      default:
        return;  // not a list code
    }
  }

  // A field of the file, followed by the column's advance by the characters written.
  template <typename WriteField>
  void Field(WriteField write) {
    if (IsNewArea(area)) return;
    AdvanceListColumn(context, write());
  }

  // "@n": `count` line ends, one for a count of 0.
  void WriteLineEnds(std::uint8_t count) {
    for (unsigned i = 0; i < std::max<unsigned>(count, 1); ++i) context.out.EndLine();
  }
};

// One template line for one area, scanned with the body codes. A pair that is no body code
// writes its letter alone.
struct BodyLine {
  WriterContext& context;
  const AreaRecord& area;
  const LineStore& store;
  std::string_view dateText;  // what "@D" writes
  QueryText& query;
  ConvertedValue& areaName;  // the area's name, converted once for the area
  ConvertedFile& converted;  // reused by each file of the list

  void Plain(std::string_view text) { context.out.Write(text); }
  void NoCode(char letter) { context.out.Put(letter); }
  void LoneAt() {}

  void Code(const TemplateCode& code, std::string_view text, std::size_t& pos) {
    switch (code.value) {
      case CodeValue::kAreaName:
        WriteText(context, ParseFieldFormat(text, pos),
                  IsBadArea(area) ? context.settings.badAreaName
                                  : areaName.Of(area.name, query.conversion, query.unconverted));
        return;
      case CodeValue::kAreaBytes:
        WriteNumber(context, ParseFieldFormat(text, pos), AreaByteTotal(area));
        return;
      case CodeValue::kAreaFiles:
        WriteNumber(context, ParseFieldFormat(text, pos),
                    static_cast<std::int64_t>(area.entries.size()));
        return;
      case CodeValue::kList:
        pos = WriteList(FindListPattern(text, pos));
        return;
      case CodeValue::kDate:
        WriteText(context, ParseFieldFormat(text, pos), dateText);
        return;
      case CodeValue::kAtSign:
        context.out.Put('@');
        return;
      default:
        return;  // not a body code
    }
  }

  // The list's pattern rendered once per file, with a line end between files. Returns where
  // the list ends.
  std::size_t WriteList(const ListPattern& list) {
    ListPieces pattern;
    ScanTemplateText(list.pattern, kListCodes, pattern);
    for (std::size_t i = 0; i < area.entries.size(); ++i) {
      if (i > 0) context.out.EndLine();
      context.listColumn = 0;
      if (query.conversion.Converts()) converted.Forget();
      ListFile{context, area, area.entries[i], i, store, query, converted}.Render(pattern.pieces);
    }
    return list.close;
  }
};

// One footer line, or a header line when the header is rendered, scanned with the footer
// codes. A pair that is no footer code writes nothing.
struct FooterLine {
  WriterContext& context;
  const RunTotals& totals;
  std::string_view dateText;  // what "@D" writes

  void Plain(std::string_view text) { context.out.Write(text); }
  void NoCode(char) {}
  void LoneAt() {}

  void Code(const TemplateCode& code, std::string_view text, std::size_t& pos) {
    switch (code.value) {
      case CodeValue::kAreaCount:
        WriteTotal(text, pos, totals.areaCount);
        return;
      case CodeValue::kTotalBytes:
        WriteTotal(text, pos, totals.totalBytes);
        return;
      case CodeValue::kTotalFiles:
        WriteTotal(text, pos, totals.totalFiles);
        return;
      case CodeValue::kIdentification:
        context.out.Write(IdentificationLine());
        return;
      case CodeValue::kDate:
        WriteText(context, ParseFieldFormat(text, pos), dateText);
        return;
      default:
        return;  // not a footer code
    }
  }

  // One of the run totals as a number field.
  template <typename Total>
  void WriteTotal(std::string_view text, std::size_t& pos, Total total) {
    WriteNumber(context, ParseFieldFormat(text, pos), static_cast<std::int64_t>(total));
  }
};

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
  WriterContext context{out, settings, AnnouncementMeasure(settings), 0};
  FooterLine line{context, totals, dateText};
  RenderLines(file, out,
              [&](std::string_view text) { ScanTemplateText(text, kFooterCodes, line); });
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

std::string WriteBody(Platform& platform, const Settings& settings, const AnnouncedAreas& areas,
                      const TextConversion& conversion, std::string_view dateText,
                      TextWriter& out) {
  // The template is read once, whenever the table holds an area, also when that area is a
  // "<BAD>" area that is left out.
  if (areas.table.areas.empty()) return {};
  const std::vector<std::string> templateLines = ReadTemplateLines(platform, settings);
  WriterContext context{out, settings, AnnouncementMeasure(settings), 0};
  QueryText query{conversion, 0, {}};
  ConvertedValue areaName;
  ConvertedFile converted;
  for (const AreaRecord& area : areas.table.areas) {
    if (IsBadArea(area) && settings.badAreaName.empty()) continue;
    areaName.Forget();
    if (conversion.Converts()) query.counted.assign(area.entries.size(), 0);
    BodyLine line{context, area, areas.store, dateText, query, areaName, converted};
    for (const std::string& text : templateLines) {
      ScanTemplateText(text, kBodyCodes, line);
      out.EndLine();
    }
  }
  return conversion.UnconvertedWarning(query.unconverted);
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
