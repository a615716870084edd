/* The stand-in classic VM: the records it lays out in its memory, at the
 * offsets the debugger kernel reads them. Built 32-bit (gcc -m32): every
 * pointer is 4 bytes, so the structures below are the VM's memory format.
 * Fields the kernel does not read hold the VM's own working data. */
#ifndef CLASSICVM_H
#define CLASSICVM_H

#include <stdint.h>

struct ClassBody;
struct MethodBlock;

/* An object's or class's handle: the body, and the method table (objects)
 * or length << 5 | element type code (arrays). */
typedef struct Handle {
    void* body;
    uint32_t mt;
} Handle;

typedef struct ClassBody {
    uint32_t self_vm;              /* +0x00 the VM's class record (VmClass) */
    const char* name;              /* +0x04 "pkg/Name" */
    uint32_t loaded;               /* +0x08 */
    const char* source;            /* +0x0C source file name */
    Handle* super;                 /* +0x10 */
    Handle* handle;                /* +0x14 */
    uint32_t instance_size;        /* +0x18 bytes of an instance body */
    uint32_t statics_done;         /* +0x1C */
    uint32_t* cpool;               /* +0x20 entry 0: tag byte array */
    struct MethodBlock* methods;   /* +0x24 */
    struct FieldBlock* fields;     /* +0x28 */
    uint16_t* interfaces;          /* +0x2C constant-pool indices */
    uint32_t method_table;         /* +0x30 address of the method table */
    uint8_t reserved34[0x16];
    uint16_t method_count;         /* +0x4A */
    uint16_t field_count;          /* +0x4C */
    uint16_t interface_count;      /* +0x4E */
    uint8_t reserved50[6];
    uint16_t access;               /* +0x56 */
    uint16_t flags;                /* +0x58 */
    uint8_t reserved5a[10];
} ClassBody;

typedef struct LineEntry {
    uint32_t pc;
    uint32_t line;
} LineEntry;

typedef struct LocalVarEntry {
    uint32_t start;
    uint32_t length;
    int16_t name_index;
    int16_t signature_index;
    uint32_t slot;
} LocalVarEntry;

typedef struct ExceptionEntry {
    uint16_t start, end, handler, catch_type;
} ExceptionEntry;

typedef struct MethodBlock {
    ClassBody* clazz;              /* +0x00 */
    const char* signature;         /* +0x04 */
    const char* name;              /* +0x08 */
    uint16_t access;               /* +0x0C */
    uint16_t arg_slots;            /* +0x0E slots of the arguments, this included */
    uint32_t code_length;          /* +0x10 */
    uint32_t max_stack;            /* +0x14 */
    uint8_t* code;                 /* +0x18 */
    uint32_t max_locals;           /* +0x1C */
    LineEntry* lines;              /* +0x20 */
    LocalVarEntry* locals;         /* +0x24 */
    ExceptionEntry* handlers;      /* +0x28 */
    uint32_t handler_count;        /* +0x2C */
    uint32_t line_count;           /* +0x30 */
    uint32_t local_count;          /* +0x34 */
    uint32_t returns;              /* +0x38 slots of the result: 0, 1 or 2 */
    uint8_t reserved3c[0x20];
} MethodBlock;

typedef struct FieldBlock {
    ClassBody* clazz;              /* +0x00 */
    const char* signature;         /* +0x04 */
    const char* name;              /* +0x08 */
    uint32_t reserved0c;
    uint16_t access;               /* +0x10 */
    uint16_t reserved12;
    uint32_t value;                /* +0x14 offset, value or value address */
} FieldBlock;

typedef struct JavaFrame {
    uint32_t* optop;               /* +0x00 next free operand slot */
    uint32_t* stack;               /* +0x04 operand stack base */
    uint32_t reserved08;
    uint32_t* locals;              /* +0x0C slot 0 */
    struct JavaFrame* prev;        /* +0x10 calling frame */
    uint32_t reserved14;
    uint8_t* lastpc;               /* +0x18 */
    MethodBlock* method;           /* +0x1C */
    uint8_t reserved20[12];
} JavaFrame;

typedef struct ExecEnv {
    uint32_t reserved00;
    JavaFrame* current;            /* +0x04 */
    Handle* exception;             /* +0x08 pending exception */
    struct ThreadObject* owner;    /* +0x0C the VM's own: whose environment this is */
    uint8_t reserved10[16];
} ExecEnv;

typedef struct SysThread {
    Handle* thread;                /* +0x00 java.lang.Thread object */
    uint32_t reserved04;
    uint32_t os_id;                /* +0x08 */
    uint32_t reserved0c;
    uint32_t state;                /* +0x10 */
    uint32_t reserved14[3];
    uint32_t pthread;              /* +0x20 */
    uint32_t reserved24[2];
    struct SysThread* next;        /* +0x2C */
} SysThread;

typedef struct ThreadObject {
    Handle* name;                  /* +0x00 char array */
    uint32_t priority;             /* +0x04 */
    uint32_t reserved08;
    SysThread* sys;                /* +0x0C */
    ExecEnv* ee;                   /* +0x10 */
    uint32_t step;                 /* +0x14 */
    uint32_t reserved18[3];
    Handle* group;                 /* +0x24 */
    uint32_t reserved28;
} ThreadObject;

typedef struct DebugEvent {
    volatile uint32_t active;      /* +0x00 written 1 by the debugger */
    uint8_t stub[4];               /* +0x04 executed once per event */
    volatile uint32_t kind;        /* +0x08 */
    volatile uint32_t arg[4];      /* +0x0C .. +0x18 */
} DebugEvent;

enum {
    EV_INIT = 0, EV_THREAD_DELTA = 1, EV_CLASS_DELTA = 2, EV_BREAK = 3, EV_STEP_COMPLETED = 4,
    EV_EXCEPTION = 5, EV_OPCODE_CHANGE = 6, EV_OUTPUT = 7
};

#endif
