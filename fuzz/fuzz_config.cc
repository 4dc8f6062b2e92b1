// Fuzz target: the configuration reader over any file content. The settings it leaves must
// keep their invariants whatever the file holds.

#include <cstddef>
#include <cstdint>
#include <string>

#include "common/text_file.h"
#include "config/config_reader.h"
#include "config/settings.h"
#include "memory_platform.h"

using kestrune::fuzzing::MemoryPlatform;
using kestrune::fuzzing::Require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  MemoryPlatform platform;
  platform.files["kestrune.cfg"].assign(reinterpret_cast<const char*>(data), size);
  kestrune::Settings settings;
  kestrune::SetDefaultSettings(settings);
  kestrune::TextReader file(platform);
  Require(file.Open("kestrune.cfg") == 0, "configuration opens");
  kestrune::ReadConfiguration(file, settings, platform);
  file.Close();

  const std::string& sort = settings.SORTAREASBY;
  Require(sort.empty() || sort == "NAME" || sort == "SIZE" || sort == "FILES",
          "SORTAREASBY is empty, NAME, SIZE or FILES");
  const std::string& reg = settings.FILENAMEREGISTER;
  Require(reg == "UP" || reg == "DOWN" || reg == "MIXED", "FILENAMEREGISTER is UP, DOWN or MIXED");
  for (const std::string* name :
       {&settings.SRCFILENAME, &settings.OUTFILENAME, &settings.TPLFILENAME, &settings.HEADER,
        &settings.FOOTER, &settings.CREATEFLAGIFNEW, &settings.BADAREANAME}) {
    Require(name->size() <= 255, "a text setting holds at most 255 characters");
  }
  return 0;
}
