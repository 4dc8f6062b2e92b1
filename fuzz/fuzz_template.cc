// Fuzz target: template rendering. A whole run on a fixed query file (areas, a "<NEW>" file,
// bad files, descriptions with escapes) with a header, a body template and a footer taken
// from the input, and the name register, separator and bad-area name chosen by it. Every
// run must end normally with the announcement written and the query file marked.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_property.h"
#include "memory_platform.h"
#include "run/run.h"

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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const unsigned choice = input.ConsumeIntegral<std::uint8_t>();
  const char separator = input.ConsumeIntegralInRange<char>('!', '~');
  std::string configuration =
      "HEADER header.txt\r\nFOOTER footer.txt\r\nCREATEFLAGIFNEW new.flg\r\n";
  configuration += std::string("FILENAMEREGISTER ") + kRegisters[choice % 3] + "\r\n";
  configuration += std::string("SORTAREASBY ") + kSortings[(choice / 3) % 4] + "\r\n";
  configuration += std::string("SEPARATOR ") + separator + "\r\n";
  if ((choice & 0x80) != 0) configuration += "BADAREANAME  Rejected files\r\n";
  if ((choice & 0x40) != 0) configuration += "SHOWNEWAREA NO\r\n";

  MemoryPlatform platform;
  platform.files["kestrune.cfg"] = configuration;
  platform.files["qiv.que"] = kQuery;
  platform.files["header.txt"] = input.ConsumeRandomLengthString(1024);
  platform.files["footer.txt"] = input.ConsumeRandomLengthString(4096);
  platform.files["kestrune.tpl"] = input.ConsumeRemainingBytesAsString();

  const int status = kestrune::RunKestrune(platform, platform, {"kestrune"});
  Require(status == 0, "the run ends normally");
  Require(platform.errorLines == 0, "no error line");
  Require(platform.files.count("kestrune.out") == 1, "the announcement is written");
  Require(platform.files.count("qiv.bsy") == 0, "the busy flag is given back");
  Require(platform.files["qiv.que"].size() == sizeof(kQuery) - 1, "the query file is marked");
  return 0;
}
