// The identification line that opens the console banner and that the footer code "@V" writes.
// The program keeps it scrambled and unscrambles it one character at a time as it is written.
#pragma once

#include <string>

namespace kestrune {

// The identification line, unscrambled.
std::string IdentificationLine();

// The identification line with the build's platform behind it ("... (Linux Version)"): the
// first line of a run and the answer of --version.
std::string StartUpLine();

}  // namespace kestrune
