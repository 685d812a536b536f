// Pulls a file into the binary's read-only data through the assembler, from
// a path the build gives, between the hidden symbols NAME_start and
// NAME_end. Use at file scope. A compiler cache does not see the file: a
// target whose embedded file changes is built without one.
#pragma once

#define VYR_EMBED_STRING2(x) #x
#define VYR_EMBED_STRING(x) VYR_EMBED_STRING2(x)

// clang-format off
#define VYR_EMBED_FILE(name, path)                                             \
    asm(".section .rodata\n"                                                   \
        ".balign 16\n"                                                         \
        ".globl " #name "_start\n.hidden " #name "_start\n"                    \
        #name "_start:\n"                                                      \
        ".incbin \"" VYR_EMBED_STRING(path) "\"\n"                             \
        ".globl " #name "_end\n.hidden " #name "_end\n"                        \
        #name "_end:\n"                                                        \
        ".previous\n");                                                        \
    extern "C" const unsigned char name##_start[];                             \
    extern "C" const unsigned char name##_end[]
// clang-format on
