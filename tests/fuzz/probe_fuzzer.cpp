// Tests the harness: the input is one command of the probe.
#include "tests/fuzz/harness.h"

extern "C" int probe_entry();

void fuzz(const kv::string& input, TestHost& host) {
    host.input.emplace_back(input.c_str());
    probe_entry();
}
