// KorvelNoxa for an embedding program: its values, and the interpreter that runs source text, script files
// and bytecode images. Source text is always compiled to an image first, so all three take the same road.
// Globals last from one run to the next; a failed run is a result, not an exception.
#pragma once

#include "runtime/support/dialect_value.h"
#include "runtime/support/function.h"

namespace korvel::ruby {

class RubyVM;
struct Program;
struct RubyFunctionHandle;

class RubyValue : public kv::DialectValue<RubyValue, RubyFunctionHandle> {
public:
    using DialectValue::DialectValue;

    static kv::string_view functionName(const RubyFunctionHandle* handle);
};

using NativeFunction = kv::function<RubyValue(RubyVM&, const kv::vector<RubyValue>&)>;

struct RubyFunctionHandle {
    // The native functions that the machine carries out itself, whatever is bound under their names.
    enum class Builtin : uint8_t { None, Error, Pcall, TableSet };

    bool native = false;
    Builtin builtin = Builtin::None;
    int32_t functionIndex = -1;
    kv::shared_ptr<Program> program;
    NativeFunction nativeFunction;
    kv::string name;
};

struct RubyResult {
    bool ok = false;
    RubyValue value;
    kv::string error;
};

// One KNBC image.
struct RubyBytecode {
    kv::vector<unsigned char> bytes;
};

class RubyVM {
public:
    class Impl;

    RubyVM();
    RubyVM(RubyVM&& other) noexcept;
    RubyVM& operator=(RubyVM&& other) noexcept;
    ~RubyVM();

    // What the function throws fails the run with that bare text, unless a `pcall` catches it.
    void bindFunction(const kv::string& name, NativeFunction function);

    void setGlobal(const kv::string& name, const RubyValue& value);
    // False, with `out` unchanged, for a global that was never assigned.
    bool getGlobal(const kv::string& name, RubyValue& out) const;

    RubyResult runScriptString(const kv::string& source, const kv::string& chunkName = "<string>");
    RubyResult runScriptFile(const kv::string& path);

    // Throws a compile error as a `kv::runtime_error`.
    RubyBytecode compileScript(const kv::string& source, const kv::string& chunkName = "<string>");
    bool writeBytecodeFile(const kv::string& source, const kv::string& outputPath,
                           const kv::string& chunkName = "<string>", kv::string* error = nullptr);

    RubyResult runBytecode(const RubyBytecode& bytecode);
    RubyResult runBytecodeFile(const kv::string& path);
    RubyResult runScriptFromBytecodeFile(const kv::string& path);

    static kv::string valueToString(const RubyValue& value);

private:
    kv::unique_ptr<Impl> impl;
};

void bindCppFunctionToRubyVM(RubyVM& vm, const kv::string& name, NativeFunction function);
RubyResult runRubyScriptString(RubyVM& vm, const kv::string& source,
                               const kv::string& chunkName = "<string>");
RubyResult runRubyScriptFile(RubyVM& vm, const kv::string& path);
RubyResult runRubyBytecode(RubyVM& vm, const RubyBytecode& bytecode);
RubyResult runRubyScriptFromBytecodeFile(RubyVM& vm, const kv::string& path);
RubyResult runRubyBytecodeFile(RubyVM& vm, const kv::string& path);

// Console output without a line end.
void writeKorvelBootText(const kv::string& text);
void writeKorvelBootText(const char* text);

} // namespace korvel::ruby
