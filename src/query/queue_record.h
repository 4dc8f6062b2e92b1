// Marking an Announce line as announced: bit 0 of its flags set without losing any character.
#pragma once

#include <string>
#include <string_view>

namespace kestrune {

// `line`, an Announce line of any length, with bit 0 of its flags set. A well-formed line,
// one that the record codec gives back unchanged, goes through the codec. Any other line
// keeps every character: when its flags word as the query reader counts it is exactly two
// decimal digits, only those two digits change; otherwise it comes back unchanged.
std::string MarkAnnounceLine(std::string_view line);

// True when MarkAnnounceLine gives `line` back unchanged (bit 0 is set already, or the line
// has no flags it can set). Allocates nothing for a well-formed line of the common shape.
bool IsMarkedAnnounceLine(std::string_view line);

}  // namespace kestrune
