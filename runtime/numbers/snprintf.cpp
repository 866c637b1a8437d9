/*
 * Walks the format string byte by byte. Each directive is parsed into flags, width, precision and
 * letter, its argument is fetched and split into parts, and the parts go with their padding to an
 * output that counts everything and stores only what fits. Arguments are taken in the order of the
 * directives, so one that is not understood ends the walk: the result is then -1, although the
 * text before it is stored as far as it fits.
 */
#include "runtime/numbers/snprintf.h"

#include "runtime/numbers/digit_run.h"
#include "runtime/numbers/mathematics.h"
#include "runtime/support/ascii.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdarg>
#include <iterator>

namespace kv {

namespace {

// Negative, so that it cannot be mistaken for an explicit 0. It also needs no special case in
// arithmetic: no digit count falls short of it and no text length equals it.
constexpr long long kNoPrecision = -1;
constexpr long long kDefaultPrecision = 6;

// No double has a digit other than 0 further behind its point, or behind its first digit.
constexpr long long kExactDecimals = 1074;

struct Directive {
    bool leftAligned = false;
    bool plusSign = false;
    bool spaceSign = false;
    bool alternative = false;
    bool zeroPadded = false;
    long long width = 0;
    long long precision = kNoPrecision;
    char conversion = '\0';
};

// A converted value before it is padded to its width, in the order of writing.
struct Field {
    string_view prefix{};
    long long leadingZeros = 0;
    string_view body{};
    long long trailingZeros = 0;
    string_view suffix{};
    bool padsWithZeros = false;

    long long length() const {
        return leadingZeros + trailingZeros +
               static_cast<long long>(prefix.size() + body.size() + suffix.size());
    }
};

string_view between(const char* first, const char* last) {
    return {first, static_cast<size_t>(last - first)};
}

// Counts every byte, and stores those that fit.
class Output {
public:
    // One byte is kept back for the NUL, so a size of 8 stores 7. With a size of 0 the buffer is
    // never touched.
    Output(char* buffer, size_t size) : next_(size > 0 ? buffer : nullptr), room_(size > 0 ? size - 1 : 0) {}

    void put(string_view text) {
        const size_t stored = claim(text.size());
        next_ = std::copy_n(text.data(), stored, next_);
    }

    // The count must not be negative, as the cast would make it huge.
    void repeat(char c, long long count) {
        const size_t stored = claim(static_cast<unsigned long long>(count));
        next_ = std::fill_n(next_, stored, c);
    }

    void putField(const Directive& directive, const Field& field) {
        const long long padding = std::max(directive.width - field.length(), 0LL);
        // Zeros go between the sign and the digits: -42 under %06d has length 3 and so 3 of
        // padding, which gives -00042. Left alignment overrides them, since zeros after the digits
        // would change the number.
        const bool zeros = directive.zeroPadded && field.padsWithZeros && !directive.leftAligned;
        repeat(' ', directive.leftAligned || zeros ? 0 : padding);
        put(field.prefix);
        repeat('0', field.leadingZeros + (zeros ? padding : 0));
        put(field.body);
        repeat('0', field.trailingZeros);
        put(field.suffix);
        repeat(' ', directive.leftAligned ? padding : 0);
    }

    int finish() {
        if (next_ != nullptr) {
            *next_ = '\0';
        }
        return length_ > INT_MAX ? -1 : static_cast<int>(length_);
    }

private:
    // Counts the text in full but grants only the room left. The minimum is taken before the cast,
    // as a huge count might not fit a size_t.
    size_t claim(unsigned long long count) {
        const auto stored = static_cast<size_t>(std::min<unsigned long long>(count, room_));
        length_ += count;
        room_ -= stored;
        return stored;
    }

    char* next_;
    size_t room_;
    unsigned long long length_ = 0;
};

bool* flagFor(Directive& directive, char c) {
    switch (c) {
    case '-':
        return &directive.leftAligned;
    case '+':
        return &directive.plusSign;
    case ' ':
        return &directive.spaceSign;
    case '#':
        return &directive.alternative;
    case '0':
        return &directive.zeroPadded;
    default:
        return nullptr;
    }
}

// Reads up to the conversion letter. A number that no int holds is kept as one just too large.
Directive readDirective(detail::Cursor& format) {
    const auto takeNumber = [&] {
        return static_cast<long long>(detail::takeDigits(format, 10, INT_MAX + 1ULL).magnitude);
    };
    Directive directive;
    // Flags come in any order and may repeat. A leading 0 is a flag too: %-08d has two flags and
    // the width 8.
    for (; bool* flag = flagFor(directive, format.peek()); ++format.at) {
        *flag = true;
    }
    directive.width = takeNumber();
    if (format.accept('.')) {
        directive.precision = takeNumber();
    }
    // The cursor stays on the letter, which the loop in print steps over. If the format ends here,
    // convert refuses the NUL and the loop stops before passing it.
    directive.conversion = format.peek();
    return directive;
}

string_view signFor(const Directive& directive, bool negative) {
    return negative ? "-" : directive.plusSign ? "+" : directive.spaceSign ? " " : "";
}

void matchCase(const Directive& directive, char* first, char* last) {
    if (isupper(directive.conversion)) {
        std::transform(first, last, first, toupper);
    }
}

void putInteger(Output& out, const Directive& directive, string_view prefix, unsigned magnitude, int base) {
    // Base 8 needs the most room: the largest unsigned, 37777777777, has 11 digits.
    char digits[11];
    const bool noDigits = magnitude == 0 && directive.precision == 0;
    char* end = noDigits ? digits : to_chars(digits, std::end(digits), magnitude, base).ptr;
    matchCase(directive, digits, end);
    // Under # octal digits must begin with a 0. The value 8 gives 10 and gets one zero; with a
    // precision of 5 it gets three, which will do. A zero value has its own 0 unless a precision
    // of 0 took it away.
    const bool needsOctalZero = base == 8 && directive.alternative && (magnitude != 0 || noDigits);
    // A given precision switches the 0 flag off: 5 under %08.3d is 005 after five spaces.
    out.putField(directive,
                 {.prefix = prefix,
                  .leadingZeros = std::max(directive.precision - (end - digits), needsOctalZero ? 1LL : 0LL),
                  .body = between(digits, end),
                  .padsWithZeros = directive.precision == kNoPrecision});
}

void putSigned(Output& out, const Directive& directive, int value) {
    putInteger(out, directive, signFor(directive, value < 0), static_cast<unsigned>(abs(value)), 10);
}

void putHexadecimal(Output& out, const Directive& directive, unsigned value) {
    const char* prefix = directive.conversion == 'X' ? "0X" : "0x";
    putInteger(out, directive, directive.alternative && value != 0 ? prefix : "", value, 16);
}

// The digits of a finite magnitude in the notation of an e, f or g conversion.
class FloatDigits {
public:
    FloatDigits(const Directive& directive, double magnitude) : magnitude_(magnitude) {
        const long long precision =
            directive.precision == kNoPrecision ? kDefaultPrecision : directive.precision;
        const char notation = tolower(directive.conversion);
        if (notation == 'g') {
            renderSignificant(std::max(precision, 1LL));
        } else {
            render(notation == 'e' ? std::chars_format::scientific : std::chars_format::fixed, precision);
        }
        if (directive.alternative) {
            ensurePoint();
        } else if (notation == 'g') {
            dropTrailingZeros();
        }
        matchCase(directive, exponent_, end_);
    }

    // The views point into this object, which must live until the field is written.
    Field field(string_view sign) const {
        return {.prefix = sign,
                .body = between(text_, digitsEnd_),
                .trailingZeros = trailingZeros_,
                .suffix = between(exponent_, end_),
                .padsWithZeros = true};
    }

private:
    // Digits past the exact ones are only counted: 2000 decimals become 1074 rendered here and 926
    // trailing zeros. In fixed notation no e is found, which leaves the suffix empty.
    void render(std::chars_format format, long long decimals) {
        const long long exact = std::min(decimals, kExactDecimals);
        end_ = std::to_chars(text_, std::end(text_), magnitude_, format, static_cast<int>(exact)).ptr;
        digitsEnd_ = exponent_ = std::find(text_, end_, 'e');
        trailingZeros_ = decimals - exact;
        hasPoint_ = decimals > 0;
    }

    void renderSignificant(long long digits) {
        // The exponent is read back after rounding, which can raise it: 9.9996 to 4 digits is
        // 1.000e+01, so fixed notation needs 4 - 1 - 1 = 2 decimals and gives 10.00.
        render(std::chars_format::scientific, digits - 1);
        int exponent = 0;
        // This is the from_chars of kv, which passes a sign first; the one in std refuses a plus.
        from_chars(exponent_ + 1, end_, exponent);
        if (exponent >= -4 && exponent < digits) {
            render(std::chars_format::fixed, digits - 1 - exponent);
        }
    }

    void ensurePoint() {
        if (!hasPoint_) {
            std::copy_backward(exponent_, end_, end_ + 1);
            *digitsEnd_++ = '.';
            ++exponent_;
            ++end_;
        }
    }

    void dropTrailingZeros() {
        trailingZeros_ = 0;
        // Stops once the point is gone, so 1.500 becomes 1.5 and 100.000 becomes 100 with its own
        // zeros kept. The exponent need not move, as field takes it separately.
        while (hasPoint_ && (digitsEnd_[-1] == '0' || digitsEnd_[-1] == '.')) {
            hasPoint_ = *--digitsEnd_ != '.';
        }
    }

    double magnitude_;
    // Room for the largest double with every exact decimal: 309 digits, a point and 1074 more.
    char text_[DBL_MAX_10_EXP + 1 + 1 + kExactDecimals];
    char* digitsEnd_;
    char* exponent_;
    char* end_;
    long long trailingZeros_;
    bool hasPoint_;
};

void putFloat(Output& out, const Directive& directive, double value) {
    // The sign bit is asked because -0.0 is not less than 0, yet is written with a minus.
    const string_view sign = signFor(directive, signbit(value) && !isnan(value));
    if (isfinite(value)) {
        out.putField(directive, FloatDigits(directive, fabs(value)).field(sign));
    } else if (isupper(directive.conversion)) {
        out.putField(directive, {.prefix = sign, .body = isnan(value) ? "NAN" : "INF"});
    } else {
        out.putField(directive, {.prefix = sign, .body = isnan(value) ? "nan" : "inf"});
    }
}

void putByte(Output& out, const Directive& directive, int value) {
    const auto byte = static_cast<char>(value);
    out.putField(directive, {.body = string_view(&byte, 1)});
}

void putText(Output& out, const Directive& directive, const char* text) {
    const char* end = text;
    // The precision is tested before the byte is read, so text of that length needs no NUL.
    while (end - text != directive.precision && *end != '\0') {
        ++end;
    }
    out.putField(directive, {.body = between(text, end)});
}

// Takes the arguments by reference, so that the next directive goes on where this one stopped.
bool convert(Output& out, const Directive& directive, std::va_list& arguments) {
    switch (directive.conversion) {
    case '%':
        out.put("%");
        return true;
    case 'c':
        putByte(out, directive, va_arg(arguments, int));
        return true;
    case 's':
        putText(out, directive, va_arg(arguments, const char*));
        return true;
    case 'd':
    case 'i':
        putSigned(out, directive, va_arg(arguments, int));
        return true;
    case 'o':
    case 'u':
        putInteger(out, directive, "", va_arg(arguments, unsigned), directive.conversion == 'o' ? 8 : 10);
        return true;
    case 'x':
    case 'X':
        putHexadecimal(out, directive, va_arg(arguments, unsigned));
        return true;
    case 'e':
    case 'E':
    case 'f':
    case 'F':
    case 'g':
    case 'G':
        putFloat(out, directive, va_arg(arguments, double));
        return true;
    default:
        return false;
    }
}

bool print(Output& out, detail::Cursor format, std::va_list& arguments) {
    for (; format.peek() != '\0'; ++format.at) {
        if (!format.accept('%')) {
            out.repeat(format.peek(), 1);
        } else if (!convert(out, readDirective(format), arguments)) {
            return false;
        }
    }
    return true;
}

} // namespace

int snprintf(char* buffer, size_t size, const char* format, ...) {
    Output out(buffer, size);
    std::va_list arguments;
    va_start(arguments, format);
    const bool understood = print(out, {format, nullptr}, arguments);
    va_end(arguments);
    // Done after a failure too, so that the buffer still ends in a NUL.
    const int length = out.finish();
    return understood ? length : -1;
}

} // namespace kv
