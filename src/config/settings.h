// The run's settings: one field per configuration keyword, named by the keyword, plus the
// reverse mark of the area ordering. Fixed once the configuration file has been read.
#pragma once

#include <string>

namespace kestrune {

struct Settings {
  std::string SRCFILENAME;
  std::string OUTFILENAME;
  std::string TPLFILENAME;
  std::string HEADER;
  std::string FOOTER;
  std::string SORTAREASBY;  // empty, "NAME", "SIZE" or "FILES"
  bool sortReversed = false;
  std::string CREATEFLAGIFNEW;
  bool SHOWNEWAREA = true;
  std::string BADAREANAME;
  char SEPARATOR = ',';
  std::string FILENAMEREGISTER;  // "UP", "DOWN" or "MIXED"
  bool WRITEEMPTYANNOUNCES = true;

  bool operator==(const Settings&) const = default;
};

// Gives every setting its default.
void SetDefaultSettings(Settings& settings);

}  // namespace kestrune
