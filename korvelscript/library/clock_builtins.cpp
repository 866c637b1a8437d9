// The three views of the clock, which advances by one millisecond each time that it is read.

#include "korvelscript/korvelscript.h"
#include "korvelscript/library/arguments.h"
#include "runtime/support/chrono.h"

namespace {

constexpr double kMicrosecondsPerSecond = 1e6;

kv::chrono::milliseconds readClock(uint64_t since) {
    return kv::chrono::milliseconds(static_cast<long long>(kv::chrono::detail::next_clock_tick() - since));
}

} // namespace

Variable KorvelScript::getTimeMsFunction(Arguments args) {
    require(args.empty(), "getTimeMs function takes no arguments");
    return Variable::makeInt(static_cast<int32_t>(readClock(startTick).count()));
}

Variable KorvelScript::clockFunction(Arguments args) {
    require(args.empty(), "os['clock']() takes no arguments");
    const auto elapsed = kv::chrono::duration_cast<kv::chrono::microseconds>(readClock(startTick));
    return Variable::makeFloat(divideAsFloats(kv::roundToDouble(elapsed.count()), kMicrosecondsPerSecond));
}

Variable KorvelScript::timeFunction(Arguments args) {
    require(args.empty(), "os['time']() takes no arguments");
    const auto now = kv::chrono::duration_cast<kv::chrono::seconds>(readClock(0));
    return Variable::makeInt(static_cast<int32_t>(now.count()));
}
