# Decoder corpus: rare 32-bit encodings written by hand (prefixes,
# ModRM/SIB forms, 16-bit operands, far branches, x87, MMX, strings and
# system instructions).
        .intel_syntax noprefix
        .text
        .globl rare32
rare32:
        push ebp
        mov ebp, esp
        mov eax, es:[eax]
        mov eax, fs:[ebx+4]
        mov ax, word ptr [ecx+edx*2+0x1234]
        mov byte ptr [esp], 1
        mov dword ptr [ebp-4], 0
        mov eax, [eax*4+0x1000]
        mov eax, [ebp+esi*8-0x80]
        mov eax, [esp+0x100]
        mov eax, ds:0x12345678
        mov ds:0x12345678, al
        mov gs:0x14, eax
        lea esi, [esi+eiz*1+0]
        add esp, -16
        add dword ptr [ebx], 0x12345678
        adc word ptr [ebx], 0x1234
        sub word ptr [eax], -2
        test dword ptr [eax], 0x55aa
        test word ptr [eax], 0x55aa
        test byte ptr [eax], 0x55
        imul eax, ecx, 100000
        imul eax, ecx, -3
        imul ax, cx
        shl eax, 1
        sar dword ptr [eax], cl
        rol byte ptr [eax], 5
        shld eax, edx, 7
        shrd eax, edx, cl
        bt eax, 3
        bts dword ptr [ecx], edx
        bsf eax, ecx
        bswap esi
        xadd dword ptr [eax], ecx
        lock cmpxchg dword ptr [ecx], edx
        lock cmpxchg8b qword ptr [esi]
        cmovz eax, ecx
        setnbe al
        movsx eax, byte ptr [ecx]
        movzx ecx, word ptr [edx]
        cbw
        cwde
        cwd
        cdq
        pusha
        pushad
        popa
        popad
        pushf
        pushfd
        popfd
        rep movsd
        rep movsb
        movsw
        repnz scasb
        rep stosd
        lodsb
        cmpsd
        insb
        outsd
        xlat
        enter 0x10, 2
        leave
        ret 8
        retf
        retf 4
        int3
        int 0x80
        into
        iret
        jmp 0x10:0x12345678
        call 0x10:0x12345678
        jmp fword ptr [eax]
        call fword ptr [ebx+8]
        call dword ptr [eax]
        call eax
        jmp dword ptr [eax*4+0x2000]
        jmp ecx
        jcxz 1f
        loop 1f
        loope 1f
        loopne 1f
1:      jp 2f
        jo 2f
        js 2f
2:      nop
        xchg ecx, eax
        in al, dx
        out dx, eax
        in al, 0x60
        out 0x61, al
        lds eax, [ecx]
        les eax, [ecx]
        lfs eax, [ecx]
        lss eax, [ecx]
        bound eax, [ecx]
        arpl word ptr [eax], cx
        aaa
        aas
        daa
        das
        aam
        aad
        sahf
        lahf
        cmc
        clc
        stc
        cli
        sti
        cld
        std
        hlt
        wait
        push es
        pop es
        push cs
        push ss
        pop ss
        push ds
        pop ds
        push fs
        pop fs
        push gs
        pop gs
        push 0x12345678
        push -1
        pop dword ptr [eax]
        mov word ptr [eax], ds
        mov es, word ptr [eax]
        mov cr0, eax
        mov eax, cr3
        mov eax, dr7
        mov dr0, eax
        lgdt [eax]
        sidt [eax]
        lldt ax
        str ax
        verr ax
        smsw ax
        lmsw ax
        invlpg [eax]
        lar eax, ecx
        lsl eax, ecx
        clts
        invd
        wbinvd
        wrmsr
        rdmsr
        rdtsc
        cpuid
        rsm
        sysenter
        sysexit
        fld dword ptr [eax]
        fld qword ptr [eax]
        fld tbyte ptr [eax]
        fild dword ptr [eax]
        fild word ptr [eax]
        fild qword ptr [eax]
        fistp qword ptr [eax]
        fbld tbyte ptr [eax]
        fbstp tbyte ptr [eax]
        fstp dword ptr [ebp-8]
        fst qword ptr [esp]
        fadd st, st(3)
        fadd st(3), st
        faddp st(1), st
        fmul dword ptr [eax]
        fimul word ptr [eax]
        fidiv dword ptr [eax]
        fcom st(2)
        fcomp qword ptr [eax]
        fcompp
        fucompp
        fucomi st, st(1)
        fcomip st, st(2)
        fcmovb st, st(1)
        fcmovnbe st, st(3)
        fxch st(4)
        ffree st(5)
        fnstcw word ptr [eax]
        fldcw word ptr [eax]
        fnstsw ax
        fnstsw word ptr [eax]
        fnstenv [eax]
        fldenv [eax]
        fnsave [eax]
        frstor [eax]
        fnclex
        fninit
        fnop
        fchs
        fabs
        ftst
        fxam
        fld1
        fldz
        fldpi
        fldl2e
        f2xm1
        fyl2x
        fptan
        fpatan
        fxtract
        fprem1
        fdecstp
        fincstp
        fprem
        fyl2xp1
        fsqrt
        fsincos
        frndint
        fscale
        fsin
        fcos
        emms
        movd mm0, eax
        movd eax, mm1
        movq mm2, qword ptr [eax]
        movq qword ptr [eax], mm3
        paddb mm0, mm1
        pxor mm2, mm2
        punpcklbw mm0, dword ptr [eax]
        packuswb mm1, mm2
        pcmpeqd mm3, mm4
        pmaddwd mm5, mm6
        psrlw mm1, 3
        psrad mm2, 4
        psllq mm3, 5
        psllw mm0, mm1
        data16 jmp 3f
3:      addr16 mov eax, [bx+si]
        addr16 mov eax, [bp+4]
        addr16 mov eax, [0x1234]
        pop ebp
        ret
