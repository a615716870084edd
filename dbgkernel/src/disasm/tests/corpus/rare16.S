# Decoder corpus: 16-bit code (default 16-bit operands and addresses).
        .intel_syntax noprefix
        .code16
        .text
        .globl rare16
rare16:
        push bp
        mov bp, sp
        mov ax, [bx+si]
        mov ax, [bp+di+4]
        mov ax, [bp-2]
        mov cx, [0x1234]
        mov ax, word ptr es:[di]
        mov al, [si+0x100]
        add ax, 0x1234
        add word ptr [bx], 5
        mov eax, ebx
        mov eax, [ebx+ecx*4]
        jmp 1f
        call 1f
1:      jz 1b
        rep movsw
        movsb
        lodsw
        pusha
        pushf
        cbw
        cwd
        int 0x21
        jmp 0x1234:0x5678
        call 0x1234:0x5678
        call word ptr [bx]
        ret
