// The harness of the fuzz targets. A target is a file NAME_fuzzer.cpp that defines `fuzz`; its seeds and past
// findings lie in corpus/NAME/. To fuzz, with new inputs going to a scratch directory:
//
//     tools/build fuzz NAME_fuzzer
//     build/fuzz/NAME_fuzzer -max_total_time=600 SCRATCH tests/fuzz/corpus/NAME
//
// A finding is a sanitizer's report, a halt, an exception that leaves `fuzz`, a request for far more memory
// than a script may make, or a leak that no cycle explains. A run that takes too long or allocates too much
// is none: it is abandoned where it stands. The interpreters know nothing of this, because every run ends as
// if the machine were reset, with its memory freed and the program's variables as they were at the start.
#pragma once

#include "runtime/support/string.h"
#include "tests/support/test_host.h"

void fuzz(const kv::string& input, TestHost& host);
