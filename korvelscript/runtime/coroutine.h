// A coroutine: the body of a decay function, run one statement at a time between those of the program. It has
// no stack of its own. Where it stands in its blocks and loops is kept in frames, and for each turn it
// exchanges its execution context with the interpreter's.
#pragma once

#include "korvelscript/frontend/loops.h"
#include "korvelscript/korvelscript.h"

enum class CoroutineFrameKind : uint8_t { Block, While, Repeat, NumericFor, GenericFor };

// A block, with a block scope, or a loop; a `for` has a frame scope once it has started.
struct KorvelScript::CoroutineFrame {
    CoroutineFrameKind kind = CoroutineFrameKind::Block;

    // The lines that a block has still to run.
    size_t position = 0;
    size_t end = 0;

    // The line that decides a loop, and those of its body.
    size_t headerLine = 0;
    size_t bodyBegin = 0;
    size_t bodyEnd = 0;
    bool started = false;

    LoopCounter counter = {};

    // A generic `for` takes the values of all its passes when it starts, one for each name in turn.
    kv::vector<Name*> names = {};
    kv::vector<Variable> items = {};
    size_t itemIndex = 0;
};

struct KorvelScript::CoroutineState {
    CallablePtr callable;
    // These are bound in the first turn, by when the coroutine that this one replaces has left its scopes.
    kv::vector<Variable> arguments;
    bool started = false;
    kv::vector<CoroutineFrame> frames;

    ScopeStack scopes{kCoroutineScopes};
    kv::vector<const kv::string*> scriptDirectoryStack;
    kv::vector<const kv::string*> scriptPathStack;
    kv::vector<Arguments> varargsStack;
    size_t callDepth = 0;
    kv::vector<size_t> protectedCallDepths;
    bool softRaisedErrorPending = false;
    size_t softRaisedErrorDepth = 0;
    kv::string softRaisedErrorMessage;
};
