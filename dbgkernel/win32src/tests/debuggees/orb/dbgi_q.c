/* The ORB runtime's debug interface, a small library of ours standing for
 * the ORB's own (which lies outside the system): the buffer into which the
 * debugger writes its listener's object reference, and the entry the runtime
 * calls after each request event, where the debugger keeps its breakpoint.
 * The entry's fourth byte is a one-byte instruction the debugger skips. */
char __DbkCorbaObjRef[256];

__asm__(".text\n"
        ".globl _NotifyDebuggerOfORBEvent\n"
        ".type _NotifyDebuggerOfORBEvent, @function\n"
        "_NotifyDebuggerOfORBEvent:\n"
        "  push %ebp\n"
        "  mov %esp, %ebp\n"
        "  nop\n"
        "  pop %ebp\n"
        "  ret\n"
        ".size _NotifyDebuggerOfORBEvent, .-_NotifyDebuggerOfORBEvent\n");
