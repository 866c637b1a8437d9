// What the KorvelNoxa unit tests share.
#pragma once

#include "korvelnoxa/korvelnoxa.h"

#include <string>

namespace korvel::ruby {

inline std::string text(const kv::string& bytes) {
    return {bytes.data(), bytes.size()};
}

// A result as the text of its value, or as "! " and its error.
inline std::string shown(const RubyResult& result) {
    return result.ok ? text(result.value.toString()) : "! " + text(result.error);
}

template <class Action>
std::string thrownBy(Action action) {
    try {
        action();
    } catch (const kv::exception& error) {
        return error.what();
    }
    return "nothing";
}

} // namespace korvel::ruby
