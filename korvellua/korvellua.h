// KorvelLua for an embedding program: its values, and the interpreter that runs source text, script files
// and bytecode images. Scripts work on values of their own; a table is copied when it crosses, a function is
// shared. Globals last from one run to the next; a failed run is a result, not an exception.
#pragma once

#include "runtime/support/dialect_value.h"
#include "runtime/support/function.h"
#include "runtime/support/span.h"

namespace korvel::lua {

class LuaVM;
class MultiValue;
class Value;
struct Environment;
struct FunctionExpr;

using ValueSpan = kv::span<const Value>;

// Takes the arguments and the source line of the call.
using NativeCallable = kv::function<MultiValue(LuaVM&, ValueSpan, unsigned)>;

struct LuaFunctionHandle {
    enum class Kind : uint8_t { Script, Native };

    Kind kind = Kind::Native;
    kv::string name;
    NativeCallable native;
    kv::shared_ptr<const FunctionExpr> function;
    kv::shared_ptr<Environment> closure;
};

class LuaValue : public kv::DialectValue<LuaValue, LuaFunctionHandle> {
public:
    using Type = Kind;

    using DialectValue::DialectValue;
    LuaValue() = default;
    LuaValue(const FunctionPtr& handle) { value = handle; }

    Type type() const { return kind(); }
    const FunctionPtr& asFunction() const { return require<FunctionPtr>("value is not a function"); }

    static kv::string_view functionName(const LuaFunctionHandle* handle) {
        return handle && !handle->name.empty() ? handle->name.view() : "anonymous";
    }
};

using NativeFunction = kv::function<LuaValue(LuaVM&, const kv::vector<LuaValue>&)>;

struct LuaResult {
    bool ok = false;
    LuaValue value; // several results arrive as one array
    kv::string error;
    bool exitRequested = false;
    int32_t exitCode = 0;
};

// One KLBC image.
struct LuaBytecode {
    kv::vector<unsigned char> bytes;
};

class LuaVM {
public:
    class Impl;

    LuaVM();
    LuaVM(LuaVM&& other) noexcept;
    LuaVM& operator=(LuaVM&& other) noexcept;
    ~LuaVM();

    // A `kv::exception` from the function becomes a run-time error that starts with its name.
    void bindFunction(const kv::string& name, NativeFunction function);

    void setGlobal(const kv::string& name, const LuaValue& value);
    // False, with `out` unchanged, for a global that is nil. Throws for one that has no public form.
    bool getGlobal(const kv::string& name, LuaValue& out) const;

    LuaResult runScriptString(const kv::string& source, const kv::string& chunkName);
    LuaResult runScriptFile(const kv::string& path);

    // Throws a syntax error as a `kv::runtime_error`.
    LuaBytecode compileScript(const kv::string& source, const kv::string& chunkName);
    bool writeBytecodeFile(const kv::string& source, const kv::string& outputPath,
                           const kv::string& chunkName, kv::string* error = nullptr);

    LuaResult runBytecode(const LuaBytecode& bytecode);
    LuaResult runBytecodeFile(const kv::string& path);
    LuaResult runScriptFromBytecodeFile(const kv::string& path);

    static kv::string valueToString(const LuaValue& value);

private:
    void claimImpl();

    kv::unique_ptr<Impl> impl;
};

void bindCppFunctionToLuaVM(LuaVM& vm, const kv::string& name, NativeFunction function);
LuaResult runLuaScriptString(LuaVM& vm, const kv::string& source, const kv::string& chunkName);
LuaResult runLuaScriptFile(LuaVM& vm, const kv::string& path);
LuaResult runLuaBytecode(LuaVM& vm, const LuaBytecode& bytecode);
LuaResult runLuaScriptFromBytecodeFile(LuaVM& vm, const kv::string& path);
LuaResult runLuaBytecodeFile(LuaVM& vm, const kv::string& path);

// Console output without a line end.
void writeKorvelBootText(const kv::string& text);
void writeKorvelBootText(const char* text);

} // namespace korvel::lua
