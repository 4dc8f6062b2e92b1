// The template check: each kind of problem, silence on sound lines, and the code tables'
// option kinds against what the writer does with each option.

#include "writer/template_check.h"

#include <gtest/gtest.h>

#include <array>
#include <span>
#include <string>
#include <vector>

#include "memory_platform.h"
#include "run/run.h"
#include "test_platform.h"
#include "writer/template_codes.h"

namespace kestrune {
namespace {

using testing::MemoryPlatform;
using testing::TestPlatform;

using Lines = std::vector<std::string>;

TEST(TemplateCheckTest, EachProblemOfABodyLine) {
  const struct {
    std::string line;
    Lines problems;
  } rows[] = {
      // Sound lines.
      {" @a,38 Files:@t,4,r  Bytes:@T,15,r,S", {}},
      {"@l( @f,14 @s,13,r,S  @d,48@n)", {}},
      {"@a: @t files, @T,,,K mail@@host @a,,c @t,3,L,d @T,,,s", {}},
      {"@l(@f,3@n,2@O,,R @S,,,k) @l([@f])", {}},
      {"", {}},
      // Pairs that are no code here.
      {"mail@host", {"\"@h\" is no code: in the body template it writes \"h\""}},
      {"@d30", {"\"@d\" is a list code: outside a list it writes \"d\""}},
      {"@A total", {"\"@A\" is a footer code: in the body template it writes \"A\""}},
      {"@l(@a @F,14 @x @l)",
       {"\"@a\" is a body code: inside a list it writes nothing",
        "\"@F\" is a footer code: inside a list it writes nothing",
        "\"@x\" is no code: inside a list it writes nothing",
        "\"@l\" inside a list writes nothing: lists do not nest"}},
      {"end @", {"\"@\" at the end of the line writes nothing"}},
      {"@l(@f@)", {"\"@\" at the end of the list pattern writes nothing"}},
      // The list itself.
      {"@l(@f", {"The list of \"@l(\" has no \")\": it runs to the end of the line"}},
      {"@lx@f)", {"\"@lx\" opens a list all the same, after \"x\": write \"@l(\""}},
      {"@l(,3@f)", {"\"@l(\" takes no options: \",3\" is text of the list pattern"}},
      // Options that are not what they seem.
      {"@l(@d30)", {"\"@d30\": options need a comma (\"@d,30\"); \"30\" is written as text"}},
      {"[@a,R]", {"\"@a,\": the alignment needs two commas (\"@a,,R\"); \"R\" is written as text"}},
      {"@a, @t files", {"\"@a,\": the comma belongs to \"@a\" and is not written"}},
      {"@l(@f,10,,K @d,30,R @n,2,,S)",
       {"\"@f,10,,K\": \"@f\" takes no number style; \"K\" is ignored",
        "\"@d,30,R\": \"@d\" takes only a width; the alignment \"R\" is ignored",
        "\"@n,2,,S\": \"@n\" takes no number style; \"S\" is ignored"}},
      {"@T,12,X @t,,,M",
       {"\"@T,12,X\": the alignment \"X\" is neither R nor C; the field is aligned left",
        "\"@t,,,M\": the number style \"M\" is neither S nor K; the number is written in plain "
        "decimal"}},
      {"@@,5", {"\"@@\" takes no options: \",5\" is written as text"}},
      // Widths beyond 255.
      {"@a,300 @T,256 @t,255",
       {"\"@a,300\": a field width goes up to 255; 300 acts as 44",
        "\"@T,256\": a field width goes up to 255; 256 acts as 0"}},
      {"@l(@d,300@n,1000)",
       {"\"@d,300\": a description width goes up to 255; 300 acts as 44",
        "\"@n,1000\": a count goes up to 255; 1000 acts as 232"}},
      {"@a,1000000", {"\"@a,1000000\": a field width goes up to 255; 1000000 acts as 64"}},
      {"@a,00000000000000000000300",
       {"\"@a,00000000000000000000300\": a field width goes up to "
        "255; 00000000000000000000300 acts as 44"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.line);
    EXPECT_EQ(CheckTemplateLine(TemplateSection::kBody, row.line), row.problems);
  }
}

TEST(TemplateCheckTest, EachProblemOfAFooterLine) {
  const struct {
    std::string line;
    Lines problems;
  } rows[] = {
      {" @A areas, @F files, @s,,,S bytes (@S,,,K) in this announcement.", {}},
      {" Written by @V, the announcer.", {}},
      {"@V,10", {"\"@V\" takes no options: \",10\" is written as text"}},
      {"@f @a @x",
       {"\"@f\" is a list code: in the footer it writes nothing",
        "\"@a\" is a body code: in the footer it writes nothing",
        "\"@x\" is no code: in the footer it writes nothing"}},
      {"@A,300,C,K @F,,Z",
       {"\"@A,300,C,K\": a field width goes up to 255; 300 acts as 44",
        "\"@F,,Z\": the alignment \"Z\" is neither R nor C; the field is "
        "aligned left"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.line);
    EXPECT_EQ(CheckTemplateLine(TemplateSection::kFooter, row.line), row.problems);
  }
}

// A copied header line holds the footer codes that the writer would find in it, pair by pair
// and past their options.
TEST(TemplateCheckTest, FooterCodesOfACopiedHeaderLine) {
  const struct {
    std::string line;
    std::vector<std::string_view> codes;
  } rows[] = {
      {"@F files, @s,,,S bytes on @D by @V", {"@F", "@s", "@D", "@V"}},
      {"mail@host @a @l(@f) @", {}},
      {"@@F", {}},         // the pair is "@@", and "F" is text
      {"@D,,@F", {"@D"}},  // "@" is the alignment of "@D", and "F" is text
  };
  for (const auto& row : rows) {
    EXPECT_EQ(FooterCodesInCopiedLine(row.line), row.codes) << row.line;
  }
}

// What one template line renders to, for one area "UTILS" with one file of a long
// description: the body line, a list pattern inside "@l(...)", or the footer line, through a
// whole preview whose announcement goes to standard output.
class Renderer {
 public:
  enum class Place { kBody, kList, kFooter };

  std::string Render(Place place, const std::string& text) {
    MemoryPlatform memory;
    memory.files["kestrune.cfg"] = "TPLFILENAME body.tpl\r\nFOOTER foot.txt\r\n";
    memory.files["qiv.que"] =
        "Announce A.ZIP UTILS + 1234567 mirror5 00 00 \"    A description longer than a "
        "few characters\"\r\n";
    memory.files["body.tpl"] = place == Place::kBody   ? text + "\r\n"
                               : place == Place::kList ? "@l(" + text + ")\r\n"
                                                       : "";
    memory.files["foot.txt"] = place == Place::kFooter ? text + "\r\n" : "";
    TestPlatform platform(memory);
    EXPECT_EQ(RunKestrune(platform, platform, {"kestrune", "-n", "-o", "-"}), 0);
    return platform.standardOutput;
  }
};

// Each code's option kind in template_codes.h is what the writer does: a width, alignment or
// number style changes the output exactly when the table says the code acts on it, and a
// code that takes no options leaves what follows it as text.
TEST(TemplateCheckTest, CodeTablesTellWhichOptionsTheWriterActsOn) {
  Renderer renderer;
  const struct {
    Renderer::Place place;
    std::span<const TemplateCode> table;
  } sections[] = {{Renderer::Place::kBody, kBodyCodes},
                  {Renderer::Place::kList, kListCodes},
                  {Renderer::Place::kFooter, kFooterCodes}};
  int codes = 0;
  for (const auto& section : sections) {
    for (const TemplateCode& code : section.table) {
      if (code.text == "@l(") continue;  // the list, checked on its own
      ++codes;
      const std::string name(code.text);
      SCOPED_TRACE(name);
      const auto render = [&](const std::string& options) {
        return renderer.Render(section.place, "<" + name + options + ">");
      };
      if (code.options == CodeOptions::kNone) {
        const std::string plain = render("");
        EXPECT_EQ(render(",5"), plain.substr(0, plain.rfind('>')) + ",5>\r\n");
        continue;
      }
      EXPECT_EQ(render(",30,R,K").find(",30"), std::string::npos) << "options read";
      EXPECT_NE(render(",3"), render("")) << "width";
      const bool alignment =
          code.options == CodeOptions::kWidthAlignment || code.options == CodeOptions::kField;
      EXPECT_EQ(render(",30,R") != render(",30"), alignment) << "alignment";
      const bool style = code.options == CodeOptions::kField;
      EXPECT_EQ(render(",30,,K") != render(",30"), style) << "number style";
    }
  }
  EXPECT_GT(codes, 0);
}

}  // namespace
}  // namespace kestrune
