/*
 * Gathers output in one line buffer and hands it to the host as NUL-terminated text at a newline,
 * when the buffer is full, or on a flush. The functions that write text all pass through writeByte
 * and so share the pending line and its length. Input comes from the host too, after a flush.
 */
#include "runtime/platform/console.h"

#include "runtime/numbers/snprintf.h"
#include "runtime/platform/host_slot.h"

namespace {

constexpr uint32_t kLongestLine = 511;
constexpr int kLongestErrorText = 319;

char gLuaOutputLine[kLongestLine + 1];
uint32_t gLuaOutputLineLength;

void writeByte(char byte) {
    switch (byte) {
    // Only pending text can be taken back, not what the host already has.
    case '\b':
        if (gLuaOutputLineLength > 0) {
            --gLuaOutputLineLength;
        }
        break;
    // Dropped, so that a "\r\n" ends just one line.
    case '\r':
        break;
    case '\n':
        kv_lua_writeline();
        break;
    default:
        // Flushing before the store keeps the length at 511 or less, which leaves a place for the
        // NUL. A longer line reaches the host in pieces.
        if (gLuaOutputLineLength == kLongestLine) {
            kv_lua_flush_output();
        }
        gLuaOutputLine[gLuaOutputLineLength++] = byte;
    }
}

} // namespace

void kv_lua_write(const void* bytes, size_t count) {
    if (!bytes) {
        return;
    }
    for (char byte : kv::string_view(static_cast<const char*>(bytes), count)) {
        writeByte(byte);
    }
}

void kv_lua_write_cstr(const char* text) {
    kv_lua_write(text, kv::string_view(text).size());
}

// The format may take one argument, a string. If snprintf refuses it, nothing is written.
void kv_lua_write_errorf(const char* format, const char* argument) {
    char text[kLongestErrorText + 1];
    const int length = kv::snprintf(text, sizeof text, format ? format : "%s", argument ? argument : "");
    if (length > 0) {
        // The length is that of the whole text, so a message of 400 bytes is cut to the 319 that
        // were stored.
        kv_lua_write(text, length < kLongestErrorText ? length : kLongestErrorText);
    }
}

void kv_lua_flush_output_line(bool newline) {
    // With a newline, even an empty buffer goes out, as an empty line.
    if (gLuaOutputLineLength == 0 && !newline) {
        return;
    }
    gLuaOutputLine[gLuaOutputLineLength] = '\0';
    if (const auto write =
            kv::detail::hostFunction<kv_program_api::WriteLine>(kv_program_api_block.write_line)) {
        write(gLuaOutputLine);
    }
    // Reset even when the host offers no function, so that text is dropped rather than kept.
    gLuaOutputLineLength = 0;
}

void kv_lua_writeline() {
    kv_lua_flush_output_line(true);
}

void kv_lua_flush_output() {
    kv_lua_flush_output_line(false);
}

bool kv_lua_readline(char* buffer, uint32_t size, const char* prompt, uint8_t flag) {
    if (!buffer || size == 0) {
        return false;
    }
    // Brings pending text out ahead of the prompt.
    kv_lua_flush_output();
    const auto read = kv::detail::hostFunction<kv_program_api::ReadLine>(kv_program_api_block.read_line);
    return read && read(buffer, size, prompt, flag) != 0;
}

void kv_lua_show_banner() {
    kv_lua_write_cstr("KorvelLua Desktop For KorvelBoot\r\n"
                      "type Lua code at the KorvelBoot prompt and press Enter\r\n"
                      "type exit or press Esc on an empty prompt to leave\r\n"
                      "autoruns index.lua if it is present\r\n"
                      "use dofile(\"name.lua\") to run files from disk\r\n"
                      "\r\n");
}

void kv_lua_show_help() {
    kv_lua_write_cstr("Embedded Version:: KorvelLua 0.2\r\n\r\n");
}

void writeText(const char* text) {
    kv_lua_write_cstr(text);
}

void writeLine(const char* text) {
    writeText(text);
    kv_lua_writeline();
}

// Takes the size from the string, so a NUL inside does not end the text early.
void writeLine(const kv::string& text) {
    kv_lua_write(text.data(), text.size());
    kv_lua_writeline();
}
