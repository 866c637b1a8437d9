#include "korvelscript/runtime/value_errors.h"

#include "runtime/support/exception.h"

void throwRuntimeError(const char* message) {
    throw kv::runtime_error(message);
}

void throwRuntimeError(const char* message, kv::string_view detail, const char* ending) {
    throw kv::runtime_error(kv::concat({message, detail, ending}));
}

void throwDivisionByZero() {
    throwRuntimeError("Division by zero");
}

void throwNotNumeric() {
    throwRuntimeError("Expected a numeric value");
}
