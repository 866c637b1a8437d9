// Making a string out of pieces whose total is not known beforehand. A string that would be too large has to
// be refused before it has filled the machine's memory, so past a modest size the pieces are only measured,
// and are then asked for a second time.
#pragma once

#include "korvellua/runtime/errors.h"
#include "korvellua/runtime/value.h"

namespace korvel::lua {

class TextBuilder {
public:
    // `produce` appends the pieces to the builder that it is given, and must give the same ones each time.
    template <typename Produce>
    static kv::string build(uint32_t line, Produce produce) {
        TextBuilder trial(line, kModestSize);
        produce(trial);
        if (trial.size <= kModestSize) {
            return std::move(trial.text);
        }
        TextBuilder whole(line, trial.size);
        whole.text.reserve(static_cast<size_t>(trial.size));
        produce(whole);
        return std::move(whole.text);
    }

    void append(kv::string_view piece) {
        size += piece.size();
        if (size <= room) {
            text.append(piece);
        } else {
            requireStringFits(line, size);
        }
    }

    void appendTextOf(const Value& value) {
        if (value.isString()) {
            append(value.string());
        } else if (value.isInteger()) {
            append(kv::DecimalText(value.integer()).view());
        } else {
            append(value.toString());
        }
    }

private:
    static constexpr uint64_t kModestSize = 4 << 20;

    TextBuilder(uint32_t line, uint64_t room) : room(room), line(line) {}

    kv::string text;
    uint64_t size = 0;
    const uint64_t room;
    const uint32_t line;
};

} // namespace korvel::lua
