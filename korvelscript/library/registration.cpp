// What a new interpreter defines. Scripts see the order of a library's entries when they print it.

#include "korvelscript/korvelscript.h"
#include "korvelscript/library/dispatch.h"
#include "runtime/support/chrono.h"

namespace {

// Each interpreter starts from this same seed, so `random` repeats its sequence from run to run
// until a script calls `randomSeed`.
constexpr uint32_t kRandomSeed = 1967335287;
constexpr float kVersion = 0.4F;
// The value scripts see as `math['pi']`. `math['rad']` doesn't use it but works from pi in double
// precision.
constexpr float kPi = 3.14159274F;

// One row of the tables below. The same body may stand in several rows, under different keys or in
// different libraries.
struct Builtin {
    const char* key;
    BuiltinBody body;
    const char* qualifiedName = ""; // of a library entry that has a BuiltinId
};

// For a global the key is also the name by which its BuiltinId is looked up. Two spellings, such
// as "toString" and "tostring", are separate rows, and each gets a function object of its own.
constexpr Builtin kGlobalBuiltins[] = {
    {"print", &KorvelScript::printFunction},
    {"getTimeMs", &KorvelScript::getTimeMsFunction},
    {"random", &KorvelScript::randomFunction},
    {"toString", &KorvelScript::toStringFunction},
    {"tostring", &KorvelScript::toStringFunction},
    {"toNumber", &KorvelScript::toNumberFunction},
    {"tonumber", &KorvelScript::toNumberFunction},
    {"gsub", &KorvelScript::gsubFunction},
    {"typeOf", &KorvelScript::typeOfFunction},
    {"type", &KorvelScript::typeOfFunction},
    {"pop", &KorvelScript::popFunction},
    {"clear", &KorvelScript::clearFunction},
    {"erase", &KorvelScript::eraseFunction},
    {"contains", &KorvelScript::containsFunction},
    {"keys", &KorvelScript::keysFunction},
    {"values", &KorvelScript::valuesFunction},
    {"assert", &KorvelScript::assertFunction},
    {"error", &KorvelScript::errorFunction},
    {"pcall", &KorvelScript::pcallFunction},
    {"load", &KorvelScript::loadScriptChunk},
    {"loadstring", &KorvelScript::loadScriptChunk},
    {"loadFile", &KorvelScript::loadScriptFile},
    {"loadfile", &KorvelScript::loadScriptFile},
    {"runFile", &KorvelScript::runScriptFile},
    {"dofile", &KorvelScript::runScriptFile},
    {"pairs", &KorvelScript::pairsFunction},
    {"ipairs", &KorvelScript::ipairsFunction},
    {"next", &KorvelScript::nextFunction},
    {"select", &KorvelScript::selectFunction},
    {"collectGarbage", &KorvelScript::collectGarbageFunction},
    {"collectgarbage", &KorvelScript::collectGarbageFunction},
    {"kill", &KorvelScript::killFunction},
    {"array", &KorvelScript::arrayFunction},
    {"len", &KorvelScript::lenFunction},
    {"push", &KorvelScript::pushElementFunction},
    {"reserve", &KorvelScript::reserveFunction},
    {"get", &KorvelScript::getFunction},
    {"set", &KorvelScript::setFunction},
};

constexpr Builtin kStringBuiltins[] = {
    {"gsub", &KorvelScript::gsubFunction, "string.gsub"},
    {"len", &KorvelScript::stringLenFunction, "string.len"},
    {"upper", &KorvelScript::upperFunction, "string.upper"},
    {"lower", &KorvelScript::lowerFunction},
    {"sub", &KorvelScript::subFunction, "string.sub"},
    {"find", &KorvelScript::findFunction, "string.find"},
    {"match", &KorvelScript::matchFunction, "string.match"},
    {"gmatch", &KorvelScript::gmatchFunction, "string.gmatch"},
    {"byte", &KorvelScript::byteFunction, "string.byte"},
    {"char", &KorvelScript::charFunction},
    {"format", &KorvelScript::formatFunction, "string.format"},
    {"rep", &KorvelScript::repFunction},
};

constexpr Builtin kTableBuiltins[] = {
    {"insert", &KorvelScript::insertFunction, "table.insert"},
    {"remove", &KorvelScript::removeFunction, "table.remove"},
    {"concat", &KorvelScript::concatFunction, "table.concat"},
    {"sort", &KorvelScript::sortFunction, "table.sort"},
};

// "random" has the same body as the global of that name, so both draw from the one engine of the
// interpreter, and `randomSeed` affects both. The "randomseed" spelling is not a row;
// makeMathLibrary adds it.
constexpr Builtin kMathBuiltins[] = {
    {"floor", &KorvelScript::floorFunction, "math.floor"},
    {"ceil", &KorvelScript::ceilFunction, "math.ceil"},
    {"abs", &KorvelScript::absFunction, "math.abs"},
    {"min", &KorvelScript::minFunction, "math.min"},
    {"max", &KorvelScript::maxFunction, "math.max"},
    {"sin", &KorvelScript::sinFunction, "math.sin"},
    {"cos", &KorvelScript::cosFunction, "math.cos"},
    {"rad", &KorvelScript::radFunction, "math.rad"},
    {"log", &KorvelScript::logFunction, "math.log"},
    {"sqrt", &KorvelScript::sqrtFunction, "math.sqrt"},
    {"random", &KorvelScript::randomFunction},
    {"randomSeed", &KorvelScript::randomSeedFunction},
};

constexpr Builtin kUtf8Builtins[] = {
    {"len", &KorvelScript::utf8LenFunction, "utf8.len"},
    {"offset", &KorvelScript::utf8OffsetFunction},
};

// `read`, `write` and `close` have no row, since they belong to one open file and are made by
// `openFileFunction`.
constexpr Builtin kIoBuiltins[] = {
    {"open", &KorvelScript::openFileFunction},
};

constexpr Builtin kOsBuiltins[] = {
    {"clock", &KorvelScript::clockFunction},
    {"time", &KorvelScript::timeFunction},
};

// Calls from scripts go straight to the body. The function object is there for embedders.
Variable makeBuiltin(KorvelScript& interpreter, BuiltinBody body, const char* name) {
    // The body is captured by value, but the interpreter by reference, so the function object must
    // not be called after the interpreter is gone.
    const auto forward = [&interpreter, body](const kv::vector<Variable>& args) {
        return (interpreter.*body)(args);
    };
    Variable function = KorvelScript::makeNativeCallable(forward, name, BuiltinId::None);
    ScriptCallable& callable = *function.callablePtr();
    // When the name led to an id, the body for that id is used and the one from the table row
    // serves only `forward`. The two must agree, or a script and an embedder calling the same
    // builtin would run different code.
    callable.builtinBody = callable.builtinId == BuiltinId::None ? body : builtinBodyOf(callable.builtinId);
    return function;
}

Variable makeLibrary(KorvelScript& interpreter, kv::span<const Builtin> builtins) {
    Table entries;
    for (const Builtin& builtin : builtins) {
        // The qualified name is passed, not the key. The string library's "len" is thus looked up
        // as "string.len" and can't be taken for the global `len`, which has another body. A key
        // that stood in two rows would keep the later one.
        entries[builtin.key] = makeBuiltin(interpreter, builtin.body, builtin.qualifiedName);
    }
    return Variable(std::move(entries));
}

Variable makeMathLibrary(KorvelScript& interpreter) {
    Variable library = makeLibrary(interpreter, kMathBuiltins);
    Table& entries = library.asTable();
    // Takes the entry that makeLibrary has already made, so it must come after that call, and
    // "randomSeed" must stay a row of the table: `[]` on a missing key would add an empty entry.
    entries.insert_or_assign("randomseed", entries["randomSeed"]);
    entries["pi"] = Variable::makeFloat(kPi);
    return library;
}

Variable makePackageLibrary() {
    Table entries;
    entries["path"] = Variable::makeString("");
    entries["cpath"] = Variable::makeString("");
    return Variable(std::move(entries));
}

} // namespace

// Every builtin made here refers back to `*this`. An interpreter must therefore stay at its
// address, as a copy or a move would leave its builtins calling the old one.
KorvelScript::KorvelScript() : randomEngine(kRandomSeed), startTick(kv::chrono::detail::next_clock_tick()) {
    for (const Builtin& builtin : kGlobalBuiltins) {
        pushVariable(builtin.key, makeBuiltin(*this, builtin.body, builtin.key));
    }
    pushVariable("KORVEL_VERSION", Variable::makeFloat(kVersion));
    pushVariable("KORVEL_RELEASE", Variable::makeString("Beta"));
    pushVariable("KORVEL_NAME", Variable::makeString("KorvelScript"));
    pushVariable("KORVEL_AUTHOR", Variable::makeString("Dovrin"));
    pushVariable("string", makeLibrary(*this, kStringBuiltins));
    pushVariable("table", makeLibrary(*this, kTableBuiltins));
    pushVariable("math", makeMathLibrary(*this));
    pushVariable("utf8", makeLibrary(*this, kUtf8Builtins));
    pushVariable("io", makeLibrary(*this, kIoBuiltins));
    pushVariable("os", makeLibrary(*this, kOsBuiltins));
    pushVariable("package", makePackageLibrary());
}

KorvelScript::~KorvelScript() = default;

// Entry point for functions that aren't in the tables above. The name alone decides the id, so a
// function pushed under a builtin's name gets that builtin's id. Unlike makeBuiltin, this doesn't
// set `builtinBody`.
void KorvelScript::pushFunction(const kv::string& name, NativeFunction function) {
    pushVariable(name, makeNativeCallable(function, name, builtinIdFromName(name)));
}

Variable KorvelScript::makeNativeCallable(const NativeFunction& function, kv::string name, BuiltinId id) {
    const auto callable = kv::make_shared<ScriptCallable>();
    callable->nativeFunction = function;
    // `None` asks for a lookup by name, and the result may still be `None`; any other id is taken
    // as given. The lookup has to come before the next line, which moves the name away.
    callable->builtinId = id != BuiltinId::None ? id : builtinIdFromName(name);
    callable->name = std::move(name);
    return Variable(callable);
}
