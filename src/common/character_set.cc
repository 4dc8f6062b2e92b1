// The table of character sets and their names.

#include "common/character_set.h"

#include <algorithm>
#include <array>

#include "common/text.h"

namespace kestrune {
namespace {

// Other names, as they are usual in the processors' documents and as iconv knows them.
constexpr std::array<std::string_view, 1> kUtf8Aliases = {"UTF8"};
constexpr std::array<std::string_view, 2> kCp437Aliases = {"IBM437", "437"};
constexpr std::array<std::string_view, 2> kCp850Aliases = {"IBM850", "850"};
constexpr std::array<std::string_view, 2> kCp866Aliases = {"IBM866", "866"};
constexpr std::array<std::string_view, 2> kCp1251Aliases = {"WINDOWS-1251", "1251"};
constexpr std::array<std::string_view, 1> kKoi8RAliases = {"KOI8R"};
constexpr std::array<std::string_view, 3> kIso8859_1Aliases = {"ISO8859-1", "LATIN1", "LATIN-1"};

// Each enumerator of CharacterSet needs a row here, since EntryOf counts on finding one. Rows are
// found by their `set`, not by position, so only UTF-8's place at the front is fixed. Names and
// aliases must be in upper case, or CharacterSetNamed cannot match them.
constexpr std::array<CharacterSetName, 7> kCharacterSets = {{
    {CharacterSet::kUtf8, "UTF-8", kUtf8Aliases, {"UTF-8", 65001}},
    {CharacterSet::kCp437, "CP437", kCp437Aliases, {"CP437", 437}},
    {CharacterSet::kCp850, "CP850", kCp850Aliases, {"CP850", 850}},
    {CharacterSet::kCp866, "CP866", kCp866Aliases, {"CP866", 866}},
    {CharacterSet::kCp1251, "CP1251", kCp1251Aliases, {"CP1251", 1251}},
    {CharacterSet::kKoi8R, "KOI8-R", kKoi8RAliases, {"KOI8-R", 20866}},
    {CharacterSet::kIso8859_1, "ISO-8859-1", kIso8859_1Aliases, {"ISO-8859-1", 28591}},
}};

// The search result is dereferenced without a check for the end, so `set` must have a row in the
// table.
const CharacterSetName& EntryOf(CharacterSet set) {
  return *std::find_if(kCharacterSets.begin(), kCharacterSets.end(),
                       [&](const CharacterSetName& entry) { return entry.set == set; });
}

}  // namespace

std::span<const CharacterSetName> CharacterSetNames() { return kCharacterSets; }

std::optional<CharacterSet> CharacterSetNamed(std::string_view name) {
  // Only the input needs folding, as the table is in upper case already: "latin1" becomes "LATIN1"
  // and finds ISO-8859-1 by its second alias.
  const std::string upper = UpperCaseText(name);
  for (const CharacterSetName& entry : kCharacterSets) {
    // The whole text must match: "866" gives CP866, while "CP-866" matches nothing.
    if (entry.name == upper ||
        std::find(entry.aliases.begin(), entry.aliases.end(), upper) != entry.aliases.end()) {
      return entry.set;
    }
  }
  return std::nullopt;
}

// The view points at a string literal, so it stays valid for the whole run.
std::string_view NameOf(CharacterSet set) { return EntryOf(set).name; }

CodePage CodePageOf(CharacterSet set) { return EntryOf(set).codePage; }

bool HasLettersAt80To9F(CharacterSet set) {
  // A set added to the enumeration counts as having letters there unless it is excluded here.
  return set != CharacterSet::kUtf8 && set != CharacterSet::kIso8859_1;
}

}  // namespace kestrune
