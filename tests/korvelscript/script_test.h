// The fixture of the KorvelScript unit tests: an interpreter on a host in memory.
#pragma once

#include "korvelscript/korvelscript.h"
#include "tests/support/test_host.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

using Texts = std::vector<std::string>;

inline std::string textOf(const kv::string& text) {
    return {text.data(), text.size()};
}

inline kv::string scriptText(const std::string& text) {
    return {text.data(), text.size()};
}

// The text of the error that `action` throws, or "no error".
template <typename Action>
std::string errorOf(Action action) {
    try {
        action();
    } catch (const kv::exception& error) {
        return error.what();
    }
    return "no error";
}

class ScriptTest : public testing::Test {
protected:
    TestHost host;
    KorvelScript script;
};
