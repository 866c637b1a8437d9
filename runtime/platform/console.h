// The console. The host deals only in whole lines, so written bytes gather in one buffer until a line
// feed, a full buffer or a read sends them on. Nothing here allocates.
#pragma once

#include "runtime/support/string.h"

// Backspace takes back a pending byte, carriage return is dropped, line feed ends the line.
void kv_lua_write(const void* bytes, size_t count);
void kv_lua_write_cstr(const char* text);
// Writes at most 319 bytes of `format` applied to `argument`.
void kv_lua_write_errorf(const char* format, const char* argument);

// Hands the pending line to the host; an empty one only when `newline` is set.
void kv_lua_flush_output_line(bool newline);
void kv_lua_writeline();
void kv_lua_flush_output();

// Flushes, then reads one line. False when the user left.
bool kv_lua_readline(char* buffer, uint32_t size, const char* prompt, uint8_t flag);

void kv_lua_show_banner();
void kv_lua_show_help();

void writeText(const char* text);
void writeLine(const char* text);
void writeLine(const kv::string& text);
