// The patterns of the string library, rewritten as text for the runtime's pattern engine. That engine has no
// groups and no shortest repetition: parentheses match themselves, and a match is only ever the whole match.
#pragma once

#include "runtime/support/regex.h"

namespace korvel::lua {

// Where a match lies, counted from 0 with `end` just past it, and a view of its bytes.
struct PatternMatch {
    size_t start = 0;
    size_t end = 0;
    kv::string_view text;
};

// Accepts any text as a pattern.
kv::string translateLuaPatternToRegex(const kv::string& pattern);

// The first match at or after `start`, of the engine's pattern or of plain text.
bool findPattern(const kv::string& text, const kv::regex& pattern, uint64_t start, PatternMatch& out);
bool findPlainText(const kv::string& text, const kv::string& plainText, uint64_t start, PatternMatch& out);

} // namespace korvel::lua
