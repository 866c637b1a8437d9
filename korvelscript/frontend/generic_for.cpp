// Walking what a generic `for` iterates over. The body may change the container, so every step looks at it
// afresh and nothing points into it while a pass runs.
#include "korvelscript/frontend/loops.h"
#include "korvelscript/library/string_bytes.h"

namespace {

class GenericLoop {
public:
    GenericLoop(KorvelScript& interpreter, const kv::vector<Name*>& variables, LoopPass body)
        : script(interpreter), frame(script.scopes), names(variables), pass(body) {}

    BlockSignal run(Iteration::Form form, const Variable& subject) {
        switch (form) {
        case Iteration::Form::Pairs:
            require(subject.isContainer(), "pairs(container) expects an array or table");
            walkPairs(subject, &GenericLoop::walkKeys);
            break;
        case Iteration::Form::Ipairs:
            require(subject.isContainer(), "ipairs(container) expects an array or table");
            walkPairs(subject, &GenericLoop::walkNumberedKeys);
            break;
        case Iteration::Form::Matches:
            walkMatches(subject.asArray());
            break;
        case Iteration::Form::Bytes:
            walkBytes(stringByteRange(subject.asArray()));
            break;
        case Iteration::Form::Elements:
            require(subject.isArray(), "generic for loops expect an array iterator");
            walkElements(subject.asArray());
            break;
        }
        return signalAfterLoop(signal);
    }

private:
    void walkPairs(const Variable& container, void (GenericLoop::*walkTable)(const TablePtr&)) {
        if (container.isArray()) {
            walkArray(container.asArray());
        } else {
            (this->*walkTable)(container.tablePtr());
        }
    }

    // Elements that the body appends are visited.
    void walkArray(const Array& array) {
        for (size_t i = 0; !ended && i < array.size(); ++i) {
            passWithPair(Variable::makeCount(i + 1), array[i]);
        }
    }

    // Keys that the body removes are skipped, and those that it adds are not seen.
    void walkKeys(const TablePtr& table) {
        for (const KeyOrder::Key& key : script.snapshotKeys(table)) {
            if (const Variable* value = table->lookup(key.text)) {
                passWithPair(key.value, *value);
            }
            if (ended) {
                break;
            }
        }
    }

    void walkNumberedKeys(const TablePtr& table) {
        const auto length = static_cast<int32_t>(script.numericTableLength(table));
        for (int32_t key = 1; !ended && key <= length; ++key) {
            const Variable* value = findNumberedEntry(*table, key);
            if (value == nullptr) {
                break;
            }
            passWithPair(Variable::makeInt(key), *value);
        }
    }

    [[gnu::noinline]] void walkMatches(Arguments args) {
        PatternMatches matches = script.gmatchMatches(args);
        for (size_t count = 1; !ended; ++count) {
            const std::optional<kv::string_view> match = matches.next();
            if (!match) {
                break;
            }
            passWithPair(Variable::makeCount(count), Variable::makeString(*match));
        }
    }

    void walkBytes(kv::string_view bytes) {
        for (size_t i = 0; !ended && i < bytes.size(); ++i) {
            passWithPair(Variable::makeCount(i + 1), Variable::makeInt(static_cast<uint8_t>(bytes[i])));
        }
    }

    // Only the positions that there were at the start. Several names take an element that is an array apart.
    void walkElements(const Array& array) {
        const size_t count = array.size();
        for (size_t i = 0; !ended && i < count && i < array.size(); ++i) {
            const Variable& element = array[i];
            passWith(names.size() > 1 && element.isArray() ? Arguments(element.asArray())
                                                           : Arguments(&element, 1));
        }
    }

    // A lone name receives both, as an array.
    void passWithPair(const Variable& key, const Variable& value) {
        if (names.size() == 1) {
            bind(0, Variable::makeArray(key, value));
        } else {
            clearFrom(2);
            bind(1, value);
            bind(0, key);
        }
        runPass();
    }

    void passWith(Arguments values) {
        for (size_t i = names.size(); i-- > 0;) {
            bind(i, valueAt(values, i));
        }
        runPass();
    }

    // Names are bound from the last to the first, so that of two alike the first counts.
    void bind(size_t index, Variable value) {
        script.scopes.declareInFrame(*names[index]) = std::move(value);
    }

    void clearFrom(size_t first) {
        for (size_t i = first; i < names.size(); ++i) {
            bind(i, {});
        }
    }

    void runPass() {
        signal = pass();
        ended = endsLoop(script, signal);
    }

    KorvelScript& script;
    const FrameScopeGuard frame;
    const kv::vector<Name*>& names;
    const LoopPass pass;
    BlockSignal signal = BlockSignal::None;
    bool ended = false;
};

} // namespace

BlockSignal runGenericFor(KorvelScript& script, const kv::vector<Name*>& names, const Iteration& iteration,
                          LoopPass pass) {
    if (script.shouldAbortForSoftRaisedError()) {
        return BlockSignal::None;
    }
    return GenericLoop(script, names, pass).run(iteration.form, iteration.subject);
}
