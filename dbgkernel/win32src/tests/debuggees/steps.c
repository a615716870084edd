/* Two rounds of a call and a repeated string move, with labels at the
   instructions of interest. */
char src[32] = "abcdefghijklmnopqrstuvwxyz";
/* Starts zeroed, so a 'z' at index 25 can only come from the string move. */
char dst[32];

__asm__(".text\n"
        ".globl callee\n"
        "callee:\n"
        "  movl $5, %eax\n"
        "  ret\n");

int main(void) {
    int i;
    for (i = 0; i < 2; ++i) {
        /* Each pass reloads esi, edi and ecx because rep movsb advances both pointers and counts
           ecx down to 0. The labels are global, so this block must be emitted only once. */
        __asm__ volatile(".globl at_call\n"
                         "at_call:\n"
                         "  call callee\n"
                         ".globl after_call\n"
                         "after_call:\n"
                         "  leal src, %%esi\n"
                         "  leal dst, %%edi\n"
                         "  movl $26, %%ecx\n"
                         ".globl at_rep\n"
                         "at_rep:\n"
                         "  rep movsb\n"
                         ".globl after_rep\n"
                         "after_rep:\n"
                         "  nop\n"
                         :
                         :
                         : "eax", "esi", "edi", "ecx", "memory");
    }
    /* Index 25 is the last of the 26 bytes moved. */
    return dst[25] == 'z' ? 0 : 1;
}
