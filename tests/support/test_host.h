// A KorvelBoot host in memory, for unit tests and fuzzers. It fills the interface block before any static
// constructor runs, so `kv` objects may be made anywhere. A test that prints, reads, touches files or
// alters `kv_program_api_block` opens a TestHost, which puts everything back when it ends:
//
//     TestHost host;
//     host.files["a.txt"] = "text";
//     ...
//     EXPECT_THAT(host.output, ElementsAre("first line", "second line"));
//
// A halt ends the process with the message "machine halted", which a death test can expect.
#pragma once

#include <cstdint>
#include <deque>
#include <list>
#include <map>
#include <optional>
#include <string>
#include <vector>

class TestHost {
public:
    struct Read {
        std::string prompt;
        uint32_t size;
        uint8_t flag;
    };

    TestHost();
    ~TestHost();
    TestHost(const TestHost&) = delete;
    TestHost& operator=(const TestHost&) = delete;

    std::vector<std::string> output;
    std::deque<std::string> input; // The user leaves when it is empty.
    std::vector<Read> reads;

    std::map<std::string, std::string> files;
    bool refuseWrites = false;
    bool refuseDeletes = false;

    std::optional<size_t> allocationsLeft; // When set, counts down; at zero every allocation fails.
    size_t allocationCount = 0;            // Calls of alloc and realloc.
    uint32_t lastAllocationSize = 0;

    // A copy of `bytes` that stays in place for as long as this host does.
    const std::string& pin(const std::string& bytes) { return pinned.emplace_back(bytes); }

private:
    std::list<std::string> pinned;
};
