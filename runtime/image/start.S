// The first bytes of an image: makes the processor what compiled code expects, calls the program's entry
// (KV_PROGRAM_ENTRY, named by the build), and returns its result with the host's own state restored.

// All exceptions masked, round to nearest, and 53-bit precision so that doubles round as they do elsewhere.
#define X87_CONTROL_WORD 0x027F
#define X87_STATE_BYTES 108

    .section .text.start, "ax"
    .globl kv_image_start
kv_image_start:
    push %ebp
    mov %esp, %ebp
    sub $X87_STATE_BYTES, %esp
    fnsave (%esp)                       // This also resets the x87.
    push $X87_CONTROL_WORD
    fldcw (%esp)
    and $-16, %esp
    cld

    // This frame has no unwind entry, so the search for a handler ends here and the machine halts.
    call KV_PROGRAM_ENTRY

    frstor -X87_STATE_BYTES(%ebp)
    leave
    ret

    .section .note.GNU-stack, "", @progbits
