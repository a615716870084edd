/* A program whose start address holds the start-up record of the maker's
   tools: the record names the first instruction of the program itself. */
    .text
    .globl _start
_start:
    jmp 1f
    .fill 14, 1, 0x90
    .asciz "Corvane image 1"
    .long first
    .long first, end - first, 0, 0, 0, 0, 0, 0
1:  jmp first
    .globl first
first:
    movl $1, %eax
    movl $3, %ebx
    int $0x80
end:
