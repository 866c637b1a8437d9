#include "korvelnoxa/frontend/bytecode_file.h"

#include "korvelnoxa/frontend/errors.h"
#include "korvelnoxa/frontend/finalize.h"
#include "runtime/support/little_endian.h"

namespace korvel::ruby {
namespace {

constexpr kv::string_view kBytecodeMagic = "KNBC";
constexpr uint32_t kBytecodeVersion = 1;
constexpr size_t kHeaderSize = kBytecodeMagic.size() + sizeof kBytecodeVersion;

template <class Element, class Write>
void writeList(kv::Bytes& image, const kv::vector<Element>& elements, Write write) {
    kv::writeU32(image, static_cast<uint32_t>(elements.size()));
    for (const Element& element : elements) {
        write(image, element);
    }
}

void writeConstant(kv::Bytes& image, const RubyValue& constant) {
    kv::writeU8(image, static_cast<uint8_t>(constant.kind()));
    switch (constant.kind()) {
    case RubyValue::Kind::Nil:
        return;
    case RubyValue::Kind::Integer:
        return kv::writePrimitive<long long>(image, constant.asInteger());
    case RubyValue::Kind::Float:
        return kv::writePrimitive<double>(image, constant.asFloat());
    case RubyValue::Kind::Boolean:
        return kv::writeU8(image, constant.asBoolean());
    case RubyValue::Kind::String:
        return kv::writeString(image, constant.asString());
    default:
        fail("bytecode serializer only supports scalar constants");
    }
}

void writeInstruction(kv::Bytes& image, const Instruction& instruction) {
    kv::writeU8(image, static_cast<uint8_t>(instruction.op));
    kv::writeI32(image, instruction.a);
    kv::writeI32(image, instruction.b);
    kv::writeU32(image, instruction.line);
}

void writeFunction(kv::Bytes& image, const CompiledFunction& function) {
    kv::writeString(image, function.name);
    writeList(image, function.params, kv::writeString);
    writeList(image, function.instructions, writeInstruction);
}

class ProgramReader {
public:
    explicit ProgramReader(const kv::Bytes& image)
        : reader(image, "bytecode is truncated", "bytecode string exceeds file size") {}

    Program read() {
        readHeader();
        Program program;
        program.name = readString();
        program.constants = readList(&ProgramReader::readConstant);
        program.functions = readList(&ProgramReader::readFunction);
        if (program.functions.empty()) {
            fail("bytecode contains no entry function");
        }
        return program;
    }

private:
    void readHeader() {
        if (reader.remaining() < kHeaderSize) {
            fail("bytecode file is too small");
        }
        if (reader.readBytes(kBytecodeMagic.size()) != kBytecodeMagic) {
            fail("invalid bytecode header");
        }
        if (reader.readPrimitive<uint32_t>() != kBytecodeVersion) {
            fail("unsupported bytecode version");
        }
    }

    // A count only promises elements, so no storage is reserved on its word.
    template <class Element>
    kv::vector<Element> readList(Element (ProgramReader::*readElement)()) {
        kv::vector<Element> elements;
        for (auto count = reader.readPrimitive<uint32_t>(); count > 0; --count) {
            elements.push_back((this->*readElement)());
        }
        return elements;
    }

    // Equal texts share one buffer, so a constant key finds its map entry without comparing bytes.
    kv::string readString() { return texts.try_emplace(reader.readString()).first->first; }

    RubyValue readConstant() {
        switch (static_cast<RubyValue::Kind>(reader.readPrimitive<uint8_t>())) {
        case RubyValue::Kind::Nil:
            return nullptr;
        case RubyValue::Kind::Integer:
            return reader.readPrimitive<long long>();
        case RubyValue::Kind::Float:
            return reader.readPrimitive<double>();
        case RubyValue::Kind::Boolean:
            return reader.readFlag();
        case RubyValue::Kind::String:
            return readString();
        default:
            fail("bytecode constant type is not supported");
        }
    }

    Instruction readInstruction() {
        return {.op = static_cast<OpCode>(reader.readPrimitive<uint8_t>()),
                .a = reader.readPrimitive<int32_t>(),
                .b = reader.readPrimitive<int32_t>(),
                .line = reader.readPrimitive<uint32_t>()};
    }

    CompiledFunction readFunction() {
        CompiledFunction function;
        function.name = readString();
        function.params = readList(&ProgramReader::readString);
        function.instructions = readList(&ProgramReader::readInstruction);
        return function;
    }

    kv::ByteReader reader;
    kv::unordered_map<kv::string, kv::monostate> texts;
};

} // namespace

RubyBytecode serializeProgram(const Program& program) {
    kv::Bytes image;
    kv::writeBytes(image, kBytecodeMagic.data(), kBytecodeMagic.size());
    kv::writeU32(image, kBytecodeVersion);
    kv::writeString(image, program.name);
    writeList(image, program.constants, writeConstant);
    writeList(image, program.functions, writeFunction);
    return {std::move(image)};
}

Program deserializeProgram(const RubyBytecode& bytecode) {
    Program program = ProgramReader(bytecode.bytes).read();
    finalizeProgramMetadata(program);
    return program;
}

} // namespace korvel::ruby
