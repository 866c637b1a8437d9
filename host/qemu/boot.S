// The stub's multiboot entry, its way into the image, and its interrupt entries.

#define MULTIBOOT_MAGIC 0x1BADB002
#define CODE_SEGMENT 0x08
#define DATA_SEGMENT 0x10
#define CR0_REPORT_X87_ERRORS 0x20
#define LOCAL_APIC_END_OF_INTERRUPT 0xFEE000B0

// As unhelpful as a host may be: 24-bit precision, rounding towards zero, every exception unmasked.
#define HOST_CONTROL_WORD 0x0C40
#define REGISTER_MARK 0x5EED0000

    .section .multiboot, "a"
    .long MULTIBOOT_MAGIC, 0, -MULTIBOOT_MAGIC

    .text
    .globl boot
boot:
    lgdt segmentTablePointer
    ljmp $CODE_SEGMENT, $1f
1:  mov $DATA_SEGMENT, %eax
    mov %eax, %ds
    mov %eax, %es
    mov %eax, %ss
    mov $bootStackTop, %esp
    mov %cr0, %eax
    or $CR0_REPORT_X87_ERRORS, %eax
    mov %eax, %cr0
    call stubMain

    .globl enterImage
enterImage:
    pusha
    mov %esp, savedStack
    mov 36(%esp), %eax
    mov 40(%esp), %esp
    fninit
    push $HOST_CONTROL_WORD             // This also leaves the stack aligned to no more than 4 bytes.
    fldcw (%esp)
    mov $REGISTER_MARK + 1, %ebx
    mov $REGISTER_MARK + 2, %esi
    mov $REGISTER_MARK + 3, %edi
    mov $REGISTER_MARK + 4, %ebp
    call *%eax

    fwait
    pop %eax
    push $0
    fnstcw (%esp)
    xor (%esp), %eax
    xor $REGISTER_MARK + 1, %ebx
    xor $REGISTER_MARK + 2, %esi
    xor $REGISTER_MARK + 3, %edi
    xor $REGISTER_MARK + 4, %ebp
    or %ebx, %eax
    or %esi, %eax
    or %edi, %eax
    or %ebp, %eax
    mov savedStack, %esp
    popa
    setz %al
    ret

// Each passes its handler the address of what the processor pushed.
.macro INTERRUPT_ENTRY name, handler, errorCodeBytes=0
    .globl \name
\name:
    pusha
    lea 32 + \errorCodeBytes(%esp), %eax
    push %eax
    call \handler
    pop %eax
    popa
    iret
.endm

    INTERRUPT_ENTRY watchdogEntry, onWatchdog
    INTERRUPT_ENTRY faultEntry, onFault
    INTERRUPT_ENTRY faultWithCodeEntry, onFault, 4

    .globl wakeUpEntry
wakeUpEntry:
    movl $0, LOCAL_APIC_END_OF_INTERRUPT
    iret

    .data
    .balign 8
segmentTable:                           // Nothing, then code and data that each span all of memory.
    .quad 0, 0x00CF9A000000FFFF, 0x00CF92000000FFFF
segmentTablePointer:
    .word . - segmentTable - 1
    .long segmentTable

    .bss
    .balign 16
    .skip 16384
bootStackTop:
savedStack:
    .skip 4

    .section .note.GNU-stack, "", @progbits
