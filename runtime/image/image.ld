/* A flat KorvelBoot image. The host loads the file at 0x200000, calls its first byte, and does nothing
   else: no memory is zeroed, no constructor is run, no thread-local storage is set up. */

ENTRY(kv_image_start)
kv_program_api_block = 0x6200;

SECTIONS {
    . = 0x200000;
    kv_image_begin = .;

    .text : { KEEP(*(.text.start)) *(.text .text.*) }
    .rodata : { *(.rodata .rodata.*) *(.gcc_except_table .gcc_except_table.*) }
    .eh_frame_hdr : { kv_image_eh_frame_hdr = .; *(.eh_frame_hdr) }
    .eh_frame : { KEEP(*(.eh_frame)) LONG(0) }
    .got : { *(.got .got.plt .igot .igot.plt) }

    /* Zero-initialised variables go among the others, so that their zeros are part of the file. */
    .data : { BYTE(0) *(.data .data.* .bss .bss.* COMMON) }
    kv_image_end = .;

    .thread_local : { *(.tdata .tdata.* .tbss .tbss.*) }
    .constructors : { KEEP(*(.preinit_array .init_array* .fini_array* .ctors* .dtors*)) }
    /DISCARD/ : { *(.note .note.* .comment) }
}

ASSERT(kv_image_start == kv_image_begin, "an image must begin with its entry")
ASSERT(SIZEOF(.thread_local) == 0, "an image cannot have thread-local variables")
ASSERT(SIZEOF(.constructors) == 0, "an image cannot have static constructors or destructors")
ASSERT(kv_image_end - kv_image_begin < 1M, "an image must be smaller than 1 MiB")
