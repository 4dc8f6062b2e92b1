// Fuzz target: the configuration reader over any file content. The settings it leaves must
// keep their invariants whatever the file holds.

#include <cstddef>
#include <cstdint>
#include <string>

#include "common/text_file.h"
#include "config/config_reader.h"
#include "config/settings.h"
#include "fuzz_property.h"
#include "memory_platform.h"

using kestrune::fuzzing::Require;
using kestrune::testing::MemoryPlatform;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  MemoryPlatform platform;
  platform.files["kestrune.cfg"].assign(reinterpret_cast<const char*>(data), size);
  kestrune::TextReader file(platform);
  Require(file.OpenRegular("kestrune.cfg") == 0, "configuration opens");
  const kestrune::Settings settings = kestrune::ReadConfiguration(file).settings;
  file.Close();

  for (const std::string* name :
       {&settings.sourceFileName, &settings.outputFileName, &settings.templateFileName,
        &settings.headerFileName, &settings.footerFileName, &settings.completionFlagName,
        &settings.badAreaName}) {
    Require(name->size() <= 255, "a text setting holds at most 255 characters");
  }
  return 0;
}
