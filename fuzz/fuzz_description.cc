// Fuzz target: the description layout over what any query line shows as the reader stores it
// (read by its fields or by words), wrap width and column. No output line may exceed the width it
// was given: at most wrap width - 1 characters after the indent of its continuation.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "common/text_file.h"
#include "created_file.h"
#include "fuzz_property.h"
#include "memory_platform.h"
#include "query/line_store.h"
#include "query/query_reader.h"
#include "writer/description.h"

using kestrune::fuzzing::Require;
using kestrune::testing::CreateForWriting;
using kestrune::testing::MemoryPlatform;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const auto wrapWidth = input.ConsumeIntegral<std::uint8_t>();
  const auto column = input.ConsumeIntegral<std::uint8_t>();
  const bool atBlanks = input.ConsumeBool();
  const auto filed = input.ConsumeIntegralInRange<std::uint32_t>(0, 8);

  MemoryPlatform platform;
  platform.files["qiv.que"] = input.ConsumeRemainingBytesAsString();
  // What the filed lines show, as their readings found it: their descriptions, or for the
  // lines filed under "<BAD>" their area fields.
  const kestrune::LineStore store = kestrune::ReadQueryFile(platform, "qiv.que", true).lineStore;
  const std::string_view line = filed < store.lines.size() ? store.lines[filed].shown : "";

  kestrune::TextWriter out;
  Require(CreateForWriting(platform, "kestrune.out", out) == 0, "output created");
  kestrune::WriteDescription(out, line, {wrapWidth, column, atBlanks});
  out.Close();

  const std::string& written = platform.files["kestrune.out"];
  std::size_t start = 0;
  for (bool first = true; start <= written.size(); first = false) {
    std::size_t end = written.find("\r\n", start);
    if (end == std::string::npos) end = written.size();
    const std::size_t length = end - start;
    if (wrapWidth > 1) {
      const std::size_t indent = first ? 0 : column;
      Require(length + 1 <= indent + wrapWidth, "an output line keeps to the wrap width");
    } else {
      Require(length <= line.size() + column, "an unwrapped description stays within its line");
    }
    start = end + 2;
  }
  return 0;
}
