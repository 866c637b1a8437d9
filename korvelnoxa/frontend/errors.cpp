#include "korvelnoxa/frontend/errors.h"

#include "korvelnoxa/frontend/program.h"
#include "runtime/numbers/number_text.h"
#include "runtime/support/exception.h"

namespace korvel::ruby {
namespace {

kv::string position(uint32_t number) {
    return ":" + kv::to_string(number);
}

} // namespace

void fail(const kv::string& message) {
    throw kv::runtime_error(message);
}

void fail(const char* message) {
    fail(kv::string(message));
}

kv::string formatError(const kv::string& chunkName, uint32_t line, uint32_t column,
                       const kv::string& message) {
    return chunkName + position(line) + position(column) + ": " + message;
}

void runtimeError(const Program& program, uint32_t line, const kv::string& message) {
    fail(program.name + position(line) + ": " + message);
}

void runtimeError(const Program& program, uint32_t line, const char* message) {
    runtimeError(program, line, kv::string(message));
}

} // namespace korvel::ruby
