// The settings' defaults.

#include "config/settings.h"

namespace kestrune {

// Starts from a fresh Settings{}, so nothing the caller had set before survives the call.
void SetDefaultSettings(Settings& settings) {
  settings = Settings{};
  settings.SRCFILENAME = "qiv.que";
  settings.OUTFILENAME = "kestrune.out";
  settings.TPLFILENAME = "kestrune.tpl";
  settings.FILENAMEREGISTER = "MIXED";
}

}  // namespace kestrune
