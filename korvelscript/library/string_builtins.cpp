// The builtins that work on the bytes of a string, and the two that know where UTF-8 characters begin.

#include "korvelscript/korvelscript.h"
#include "korvelscript/library/arguments.h"
#include "korvelscript/library/string_bytes.h"
#include "runtime/support/ascii.h"
#include "runtime/support/text.h"

#include <algorithm>

namespace {

// The count is tested first, so an empty list is refused before args[0] is read. The reference
// points into the argument, which must outlive its use.
const kv::string& onlyString(Arguments args, const char* complaint) {
    require(args.size() == 1 && args[0].isString(), complaint);
    return args[0].asString();
}

// Takes the text by value, so the script's own string stays as it was. Bytes are converted one for
// one, which keeps the length.
template <char (*Convert)(char)>
Variable convertBytes(kv::string text) {
    char* const bytes = text.mutableData();
    std::transform(bytes, bytes + text.size(), bytes, Convert);
    return Variable(std::move(text));
}

// A char may be signed, and without the cast the byte 0xE9 would become -23 instead of 233.
Variable byteValue(char byte) {
    return Variable::makeInt(static_cast<uint8_t>(byte));
}

} // namespace

// Makes the two checks apart, each with its own complaint, and then leaves the counting to the
// fast form, whose combined check can no longer fail.
Variable KorvelScript::stringLenFunction(Arguments args) {
    require(args.size() == 1, "string['len'](s) requires exactly 1 argument");
    require(args[0].isString(), "string['len'](s) expects a string");
    return stringLenFunctionFast(args);
}

// What a script calls; it has one complaint for both mistakes.
Variable KorvelScript::stringLenFunctionFast(Arguments args) {
    return Variable::makeCount(
        onlyString(args, "string['len'](s) requires exactly 1 string argument").size());
}

Variable KorvelScript::upperFunction(Arguments args) {
    return convertBytes<kv::toupper>(
        onlyString(args, "string['upper'](s) requires exactly 1 string argument"));
}

Variable KorvelScript::lowerFunction(Arguments args) {
    return convertBytes<kv::tolower>(
        onlyString(args, "string['lower'](s) requires exactly 1 string argument"));
}

// An end of 0 means the end of the string.
Variable KorvelScript::subFunction(Arguments args) {
    require(countIsBetween(args, 2, 3) && args[0].isString(),
            "string['sub'](s, i[, j]) requires a string and 1-2 numeric indices");
    const int32_t first = toInt(args[1]);
    // A missing end and an explicit 0 are treated alike: both become -1, which the slice takes as
    // the last byte.
    const int32_t last = intOr(args, 2, 0);
    return Variable::makeString(kv::slice(args[0].asString(), first, last == 0 ? -1 : last));
}

kv::string_view stringByteRange(Arguments args) {
    require(hasStringAt(args, 0), "string['byte'](s[, i[, j]]) requires a string");
    // An empty string answers before the indices are converted, so even an index that is no number
    // goes unnoticed there.
    if (args[0].asString().empty()) {
        return {};
    }
    // The start defaults to 1 and the end to the start: byte(s) selects 1 to 1 and byte(s, 3)
    // selects 3 to 3, so fewer than three arguments never select more than one byte.
    const int32_t first = intOr(args, 1, 1);
    return kv::slice(args[0].asString(), first, intOr(args, 2, first));
}

// The order of the tests matters: argc < 3 answers before args[0] is read, so an empty list is
// fine. Only a call with both indices has to work out its range.
bool stringByteRangeReturnsScalar(const Variable* args, size_t argc) {
    return argc < 3 || !args[0].isString() || (argc == 3 && stringByteRange({args, argc}).size() <= 1);
}

Variable KorvelScript::byteFunction(Arguments args) {
    const kv::string_view bytes = stringByteRange(args);
    // No byte gives nil and one byte a plain int. A multivalue is made only from two bytes up, and
    // stringByteRangeReturnsScalar depends on this same limit.
    if (bytes.size() <= 1) {
        return bytes.empty() ? Variable() : byteValue(bytes.front());
    }
    // Checked before reserving, so that too long a range is refused before its memory is taken.
    requireArraySize(bytes.size());
    kv::vector<Variable> values;
    values.reserve(bytes.size());
    for (const char byte : bytes) {
        values.push_back(byteValue(byte));
    }
    return Variable::makeMulti(std::move(values));
}

Variable KorvelScript::charFunction(Arguments args) {
    // Each code keeps only its low eight bits, so 321 gives the same byte as 65. Without arguments
    // the general path below gives an empty string.
    if (args.size() == 1) {
        return Variable(kv::string(1, static_cast<char>(toInt(args[0])))); // shares a ready-made string
    }
    kv::string text;
    text.reserve(args.size());
    for (const Variable& code : args) {
        text.push_back(static_cast<char>(toInt(code)));
    }
    return Variable(std::move(text));
}

Variable KorvelScript::repFunction(Arguments args) {
    require(countIsBetween(args, 2, 3) && args[0].isString(),
            "string['rep'](s, n[, sep]) requires a string, count, and optional separator");
    const kv::string& piece = args[0].asString();
    const int32_t count = toInt(args[1]);
    const kv::string separator = displayTextOrEmpty(args, 2);
    // Zero and negative counts give an empty string. Past this point the count is at least 2,
    // which the unsigned product below needs, as a negative one would turn into a huge number.
    if (count <= 1) {
        return count == 1 ? args[0] : Variable::makeString("");
    }
    // The separator stands between pieces but not after the last: "ab" three times with "-" takes
    // (2 + 1) * 3 - 1 = 8 bytes. The sum is made in 64 bits so that the limit is tested against
    // the real size.
    const uint64_t size = (uint64_t{piece.size()} + separator.size()) * count - separator.size();
    requireStringSize(size);
    kv::string text;
    text.reserve(size);
    text.append(piece).append(separator);
    // Doubles what is there until the size is reached: "ab-" grows to "ab-ab-", and then its first
    // two bytes complete "ab-ab-ab". The text appends a part of itself, which works because the
    // reserved room keeps its bytes from moving.
    while (text.size() < size) {
        text.append(text.view().substr(0, size - text.size()));
    }
    return Variable(std::move(text));
}

Variable KorvelScript::utf8LenFunction(Arguments args) {
    const kv::string& text = onlyString(args, "utf8['len'](s) requires exactly 1 string argument");
    return Variable::makeCount(kv::countCharacters(text));
}

// Gives the byte position of the n-th character that begins at or after byte i. In the bytes C3 A9
// 61, n = 1 and i = 2 skips the continuation byte and gives 3. An n below 1, or too few
// characters, gives nil.
Variable KorvelScript::utf8OffsetFunction(Arguments args) {
    require(countIsBetween(args, 2, 3) && args[0].isString(),
            "utf8['offset'](s, n[, i]) requires a string and a codepoint index");
    const kv::string_view text = args[0].asString();
    int32_t remaining = toInt(args[1]);
    const size_t start = std::max(intOr(args, 2, 1), 1);
    for (size_t position = start; remaining > 0 && position <= text.size(); ++position) {
        // The count goes down only on a byte that begins a character, so the order of the two
        // tests must stay.
        if (kv::beginsCharacter(text[position - 1]) && --remaining == 0) {
            return Variable::makeCount(position);
        }
    }
    return {};
}
