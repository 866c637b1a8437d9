// `string['format']`. It reads each directive itself, so that the runtime's formatter only ever sees one
// that it knows, together with a value of the matching type.

#include "korvelscript/korvelscript.h"
#include "korvelscript/library/arguments.h"
#include "runtime/numbers/number_text.h"
#include "runtime/numbers/snprintf.h"
#include "runtime/support/text_builder.h"

#include <algorithm>

namespace {

constexpr kv::string_view kFlags = "-+ #0";
constexpr kv::string_view kDigits = "0123456789";
constexpr kv::string_view kLengthLetters = "hlLzjt";
constexpr kv::string_view kIntConversions = "cdiouxX";
constexpr kv::string_view kFloatConversions = "eEfFgG";
constexpr const char* kValueFailed = "string['format']: failed to format value";

// These sets are too small for a call of the general search to pay.
bool isOneOf(char byte, kv::string_view bytes) {
    return std::find(bytes.begin(), bytes.end(), byte) != bytes.end();
}

size_t skipAny(kv::string_view text, size_t position, kv::string_view bytes) {
    while (position < text.size() && isOneOf(text[position], bytes)) {
        ++position;
    }
    return position;
}

// The directive that `text` starts with, from its "%" to its conversion.
kv::string_view readDirective(kv::string_view text) {
    size_t end = skipAny(text, skipAny(text, 1, kFlags), kDigits);
    if (text.substr(end).starts_with(".")) {
        end = skipAny(text, end + 1, kDigits);
    }
    end = skipAny(text, end, kLengthLetters);
    require(end < text.size(), "string['format']: incomplete format specifier");
    return text.substr(0, end + 1);
}

// Values have one size each, so length letters mean nothing.
kv::string normaliseIntegerFormatSpecifier(kv::string_view directive) {
    kv::string plain;
    for (const char byte : directive) {
        if (!isOneOf(byte, kLengthLetters)) {
            plain.push_back(byte);
        }
    }
    return plain;
}

template <class Value>
void appendPrinted(kv::TextBuilder& out, kv::string_view directive, Value value, const char* complaint) {
    const kv::string format = normaliseIntegerFormatSpecifier(directive);
    char usual[64];
    const int printed = kv::snprintf(usual, sizeof usual, format.c_str(), value);
    require(printed >= 0, complaint);
    const auto length = static_cast<size_t>(printed);
    if (length < sizeof usual) {
        out.append({usual, length});
    } else if (char* const room = out.extend(length)) {
        kv::snprintf(room, length + 1, format.c_str(), value);
    }
}

void appendQuoted(kv::TextBuilder& out, kv::string_view text) {
    constexpr kv::string_view kEscaped = "\t\n\r\"\\";
    constexpr const char* kEscapes[] = {"\\t", "\\n", "\\r", "\\\"", "\\\\"};
    out.append("\"");
    for (const char& byte : text) {
        const size_t escape = kEscaped.find(byte);
        out.append(escape != kv::string_view::npos ? kEscapes[escape] : kv::string_view(&byte, 1));
    }
    out.append("\"");
}

void appendConversion(kv::TextBuilder& out, kv::string_view directive, const Variable& value) {
    const char conversion = directive.back();
    if (directive == "%d" || directive == "%i") {
        out.append(kv::DecimalText(toInt(value)).view());
    } else if (directive == "%s") {
        out.append(value.toString().c_str());
    } else if (isOneOf(conversion, kIntConversions)) {
        appendPrinted(out, directive, toInt(value), kValueFailed);
    } else if (isOneOf(conversion, kFloatConversions)) {
        appendPrinted(out, directive, toDouble(value), kValueFailed);
    } else if (conversion == 's') {
        appendPrinted(out, directive, value.toString().c_str(), "string['format']: failed to format string");
    } else if (conversion == 'q') {
        appendQuoted(out, value.toString());
    } else {
        throwRuntimeError("string['format']: unsupported specifier %", {&conversion, 1});
    }
}

void appendFormatted(kv::TextBuilder& out, kv::string_view format, Arguments values) {
    for (size_t percent; (percent = format.find('%')) != kv::string_view::npos;) {
        out.append(format.substr(0, percent));
        const kv::string_view directive = readDirective(format.substr(percent));
        format = format.substr(percent + directive.size());
        if (directive == "%%") {
            out.append("%");
        } else if (values.empty()) {
            throwRuntimeError("string['format']: missing argument for format specifier ", directive);
        } else {
            appendConversion(out, directive, values.front());
            values = values.subspan(1);
        }
    }
    out.append(format);
}

} // namespace

Variable KorvelScript::formatFunction(Arguments args) {
    constexpr size_t kUsualValueLength = 8;
    require(hasStringAt(args, 0), "string['format'](format, ...) requires a format string");
    const kv::string_view format = args[0].asString();
    const Arguments values = args.subspan(1);
    return Variable(
        kv::TextBuilder::build(requireStringSize, format.size() + values.size() * kUsualValueLength,
                               [&](kv::TextBuilder& out) { appendFormatted(out, format, values); }));
}
