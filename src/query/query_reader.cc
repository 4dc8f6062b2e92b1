// The query reader.

#include "query/query_reader.h"

#include "common/errors.h"
#include "common/text_file.h"
#include "run/run_state.h"

namespace kestrune {

void ReadQueryFile(RunState& state) {
  TextReader file(state.platform);
  if (file.Open(state.settings.SRCFILENAME) != 0) {
    throw FatalEnd{"QIV/tz sourcefile not found", 2};
  }
  file.Close();
}

}  // namespace kestrune
