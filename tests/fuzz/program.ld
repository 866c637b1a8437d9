/* Gathers the code and the variables of the program under test, apart from those of the harness, libFuzzer
   and the sanitizers. */

SECTIONS {
    .program_code : {
        program_code_begin = .;
        *libruntime.a:*(.text .text.*)
        *_interpreter.a:*(.text .text.*)
        program_code_end = .;
    }
} INSERT BEFORE .text;

SECTIONS {
    .program_data ALIGN(8) : {
        program_data_begin = .;
        *libruntime.a:*(.data .data.* .bss .bss.*)
        *_interpreter.a:*(.data .data.* .bss .bss.*)
        *_fuzzer.cpp.o(.data .data.* .bss .bss.*)
        . = ALIGN(8);
        program_data_end = .;
    }
} INSERT BEFORE .data;
