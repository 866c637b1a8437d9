#include "korvelnoxa/library/arguments.h"

#include "korvelnoxa/frontend/errors.h"

namespace korvel::ruby {

kv::string describeArgumentExpectation(size_t min, size_t max) {
    if (min == max) {
        return kv::concat({"exactly ", kv::to_string(min), min == 1 ? " argument" : " arguments"});
    }
    if (max == kAnyNumber) {
        return kv::concat({"at least ", kv::to_string(min), " arguments"});
    }
    return kv::concat({"between ", kv::to_string(min), " and ", kv::to_string(max), " arguments"});
}

void failExpecting(const char* name, kv::string_view expectation) {
    fail(kv::concat({name, " expects ", expectation}));
}

void failArgumentCount(const char* name, size_t min, size_t max) {
    failExpecting(name, describeArgumentExpectation(min, max));
}

void failMissingArgument(const char* name, size_t index) {
    fail(kv::concat({name, " is missing argument ", kv::to_string(index + 1)}));
}

} // namespace korvel::ruby
