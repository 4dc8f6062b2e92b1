// Fuzz target: template rendering. A header, a body template and a footer taken from the
// input, and the name register, separator, sorting, bad-area name and character sets chosen by
// it, over a fixed query file (areas, a "<NEW>" file, bad files, descriptions with escapes).
// Most inputs are rendered by the writer's own steps over the query file as read once: the
// sections must be written without a stop. One input in eight (chosen by the input) is given
// to a whole run, which must end normally with the announcement written and the query file
// marked.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "common/text_file.h"
#include "config/config_reader.h"
#include "created_file.h"
#include "fuzz_property.h"
#include "memory_platform.h"
#include "model/area_order.h"
#include "model/area_table.h"
#include "query/query_reader.h"
#include "run/run.h"
#include "writer/announce_writer.h"
#include "writer/date_format.h"
#include "writer/text_conversion.h"

using kestrune::fuzzing::Require;
using kestrune::testing::MemoryPlatform;

namespace {

constexpr char kQuery[] =
    "Poll 2:240/1 00\r\n"
    "Announce pkzip204.zip UTILS + 202574 2:240/1 00 00 \"    PKZIP archiver.\\r    Packs "
    "and unpacks \\\"ZIP\\\" archives on any machine with enough memory, C:\\\\DOS.\"\r\n"
    "Announce TETRIS3.ARJ GAMES + 58211 2:240/7 00 00 \"    Falling blocks.\"\r\n"
    "Announce BROKEN.ZIP UTILS + 1200 2:240/9 00 03 \"    CRC error on arrival.\"\r\n"
    "Announce README.TXT <NEW> + 2048 2:240/3 00 00 \"    Welcome to the new area.\"\r\n"
    "Announce FAKE.ZIP UTILS - 999 2:240/9 00 00 \"\"\r\n"
    "Announce RESCUE.ISO IMAGES + 4700000000 2:240/3 08 00 \"    Rescue image.\" tail\r\n"
    "Announce \"my file.zip\" GAMES + -7 2:240/7 64 00 \"   \\\"\r\n"
    "Announce\r\n";

const char* const kRegisters[] = {"UP", "DOWN", "MIXED"};
const char* const kSortings[] = {"", "NAME", "-SIZE", "FILES"};
// Bytes as they stand; widths in UTF-8 characters; and either way converted.
const char* const kCharacterSets[] = {"", "CHARSET UTF-8\r\n",
                                      "CHARSET CP437\r\nANNOUNCECHARSET UTF-8\r\n",
                                      "CHARSET UTF-8\r\nANNOUNCECHARSET CP866\r\n"};

// The fixed query file as the reader leaves it, with and without "<NEW>" lines; read once.
const kestrune::QueryScan& ScanOf(bool showNewArea) {
  static const auto read = [](bool show) {
    MemoryPlatform platform;
    platform.files["qiv.que"] = kQuery;
    return kestrune::ReadQueryFile(platform, "qiv.que", show);
  };
  static const kestrune::QueryScan shown = read(true);
  static const kestrune::QueryScan notShown = read(false);
  return showNewArea ? shown : notShown;
}

// The run's write step on `platform`: the configuration read, the table ordered and counted,
// and the three sections written into the announcement.
void WriteSections(MemoryPlatform& platform) {
  kestrune::TextReader file(platform);
  Require(file.OpenRegular("kestrune.cfg") == 0, "the configuration opens");
  const kestrune::Settings settings = kestrune::ReadConfiguration(file).settings;
  file.Close();
  const kestrune::QueryScan& scan = ScanOf(settings.showNewArea);
  const kestrune::AreaTable table =
      kestrune::OrderAreas(scan.areaTable, settings.sortMethod, settings.sortReversed);
  const kestrune::RunTotals totals = kestrune::CountRunTotals(table, scan.newAreaSeen);
  const std::string date = kestrune::FormatDate(settings.dateFormat, platform.LocalTimeNow());
  kestrune::TextWriter out;
  Require(kestrune::testing::CreateForWriting(platform, "kestrune.out", out) == 0,
          "the announcement is made");
  Require(kestrune::WriteHeader(platform, settings, totals, date, out).empty(), "header found");
  const kestrune::TextConversion conversion = kestrune::OpenTextConversion(platform, settings);
  // Characters without a counterpart are a warning, no stop.
  static_cast<void>(
      kestrune::WriteBody(platform, settings, {table, scan.lineStore}, conversion, date, out));
  Require(kestrune::WriteFooter(platform, settings, totals, date, out).empty(), "footer found");
  out.Close();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const unsigned choice = input.ConsumeIntegral<std::uint8_t>();
  const char separator = input.ConsumeIntegralInRange<char>('!', '~');
  const bool wholeRun = input.ConsumeIntegral<std::uint8_t>() % 8 == 7;  // 0 once it runs out
  const unsigned characterSets = input.ConsumeIntegral<std::uint8_t>() % 4;
  std::string configuration =
      "HEADER header.txt\r\nFOOTER footer.txt\r\nCREATEFLAGIFNEW new.flg\r\n";
  configuration += std::string("FILENAMEREGISTER ") + kRegisters[choice % 3] + "\r\n";
  configuration += std::string("SORTAREASBY ") + kSortings[(choice / 3) % 4] + "\r\n";
  configuration += std::string("SEPARATOR ") + separator + "\r\n";
  if ((choice & 0x80) != 0) configuration += "BADAREANAME  Rejected files\r\n";
  if ((choice & 0x40) != 0) configuration += "SHOWNEWAREA NO\r\n";
  configuration += kCharacterSets[characterSets];

  MemoryPlatform platform;
  platform.files["kestrune.cfg"] = configuration;
  platform.files["header.txt"] = input.ConsumeRandomLengthString(1024);
  platform.files["footer.txt"] = input.ConsumeRandomLengthString(4096);
  platform.files["kestrune.tpl"] = input.ConsumeRemainingBytesAsString();
  if (!wholeRun) {
    WriteSections(platform);
    return 0;
  }

  platform.files["qiv.que"] = kQuery;
  const int status = kestrune::RunKestrune(platform, platform, {"kestrune"});
  Require(status == 0, "the run ends normally");
  Require(platform.errorLines == 0, "no error line");
  Require(platform.files.count("kestrune.out") == 1, "the announcement is written");
  Require(platform.files.count("qiv.bsy") == 0, "the busy flag is given back");
  Require(platform.files["qiv.que"].size() == sizeof(kQuery) - 1, "the query file is marked");
  return 0;
}
