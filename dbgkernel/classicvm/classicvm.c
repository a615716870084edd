/* The stand-in classic VM (libjavai.so): loads class files from its class
 * path, lays out the class, method, field, thread and frame records of
 * classicvm.h in its memory and interprets a subset of the byte-codes. It
 * tells a debugger what happens through the exported record JVM_DEBUG_EVENT:
 * once the debugger has written 1 into its first word, each event fills in
 * kind and arguments and runs the record's stub, on which the debugger keeps
 * a breakpoint. The classes of java.lang and java.io that programs use are
 * built in, with their methods as natives. One lock serialises the threads. */
#define _GNU_SOURCE
#include "classicvm.h"

#include <pthread.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

/* These records are read by a debugger from outside, so a changed size must stop the build.
   Pointers are stored in 32-bit words all through this code, and the casts to uint32_t lose
   nothing only where a pointer fits in one. */
_Static_assert(sizeof(ClassBody) == 100, "class body");
_Static_assert(sizeof(MethodBlock) == 92, "method block");
_Static_assert(sizeof(FieldBlock) == 24, "field block");
_Static_assert(sizeof(JavaFrame) == 44, "frame");
_Static_assert(sizeof(ExecEnv) == 32, "execution environment");
_Static_assert(sizeof(SysThread) == 48, "system thread");
_Static_assert(sizeof(ThreadObject) == 44, "thread object");
_Static_assert(sizeof(DebugEvent) == 28, "event record");
_Static_assert(sizeof(LocalVarEntry) == 16, "local variable entry");

#define EXPORT __attribute__((visibility("default")))

/* The event record straddles two pages: its first word and the stub end one
 * page, kind and arguments begin the next. The emulator refuses a debugger's
 * writes to a page that holds translated code, and the debugger writes its
 * answers into the arguments after the stub has run. */
__asm__(".section .data.jvmdebug,\"aw\"\n"
        ".balign 4096\n"
        "jvm_event_pages:\n"
        ".skip 4088\n"
        ".globl JVM_DEBUG_EVENT\n"
        ".type JVM_DEBUG_EVENT, @object\n"
        ".size JVM_DEBUG_EVENT, 28\n"
        "JVM_DEBUG_EVENT:\n"
        ".long 0\n"
        ".byte 0x90, 0xC3, 0x90, 0x90\n"
        ".skip 20\n"
        ".skip 4076\n"
        ".previous\n");
/* Defined by the assembly above: 4088 bytes of filler, the 4-byte first word and the 4-byte stub
   add up to 4096, so kind is the first word of the second page. A change to the record's layout
   has to be repeated there. */
extern DebugEvent JVM_DEBUG_EVENT __attribute__((visibility("default")));

/* The debugger learns the address of this word from the EV_INIT event. Nothing here writes it,
   hence volatile; while it is 0, step_check reports nothing. */
static volatile uint32_t single_step_word;
/* Held by a thread for as long as it interprets, and given up just around the wait in join and at
   the thread's end. A started thread therefore begins to run when the current one joins or
   finishes, not at start. */
static pthread_mutex_t vm_lock = PTHREAD_MUTEX_INITIALIZER;
static pthread_mutex_t event_lock = PTHREAD_MUTEX_INITIALIZER;

/* Prints the message and ends the process. Callers rely on it not returning and use the checked
   value right after the call. */
static void fatal(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    fputs("classicvm: ", stderr);
    vfprintf(stderr, fmt, ap);
    fputc('\n', stderr);
    va_end(ap);
    exit(1);
}

/* Never answers NULL, and the memory is zeroed. Much code depends on that: new fields read as 0 or
   null, and record members not set explicitly are 0. A size of 0 still yields a valid block. */
static void* zalloc(size_t n) {
    void* p = calloc(1, n ? n : 1);
    if (!p) fatal("out of memory");
    return p;
}

static char* dupstr(const char* s) {
    char* p = zalloc(strlen(s) + 1);
    strcpy(p, s);
    return p;
}

/* Fills the record first and then runs the stub, because the debugger reads the arguments while it
   is stopped there. An answer written into the arguments is read by the caller after event_lock is
   released; it is still intact then, since each caller holds vm_lock and no other thread can raise
   an event in between. */
static void raise_event(uint32_t kind, uint32_t a0, uint32_t a1, uint32_t a2, uint32_t a3) {
    if (!JVM_DEBUG_EVENT.active) return;
    pthread_mutex_lock(&event_lock);
    JVM_DEBUG_EVENT.kind = kind;
    JVM_DEBUG_EVENT.arg[0] = a0;
    JVM_DEBUG_EVENT.arg[1] = a1;
    JVM_DEBUG_EVENT.arg[2] = a2;
    JVM_DEBUG_EVENT.arg[3] = a3;
    ((void (*)(void))(void*)JVM_DEBUG_EVENT.stub)();
    pthread_mutex_unlock(&event_lock);
}

/* ---- class files ---- */

typedef struct CpEntry {
    uint8_t tag;
    /* Indices of other pool entries, as the tag requires: the name of a class, the text of a
       string, or class and name-and-type of a member. */
    uint16_t a, b;
    /* For a two-word constant value[0] is the low word and value[1] the high one, the order in
       which both go onto the operand stack. One-word constants use value[0]. */
    uint32_t value[2];
    /* Set for text entries alone. Names and signatures of fields and methods point straight at
       these texts, so they must live as long as the class. */
    const char* utf;
    /* Filled at first use: a String object for a string constant, a VmClass for a class constant. */
    void* resolved;
} CpEntry;

/* A loaded class. Body and handle are what the debugger sees; the rest is private to the
   interpreter. The body's self_vm word leads back here, which is how a method block or an object
   finds its VmClass. */
typedef struct VmClass {
    ClassBody body;
    Handle handle;
    struct VmClass* super;
    uint16_t cp_count;
    CpEntry* cp;
    /* Set for classes that have no byte-codes; calls to their methods go to native_call. */
    int builtin;
    struct VmClass* next;
} VmClass;

/* All classes, newest first. Entries are never removed, so pointers to them stay valid until the
   process ends. */
static VmClass* classes;
/* One directory, put in front of the class name as it stands; it is not split at separators. */
static char class_path[1024] = ".";

/* A cursor over class file bytes. The end is exclusive, and the file name serves the error
   message. */
typedef struct Reader {
    const uint8_t* p;
    const uint8_t* end;
    const char* file;
} Reader;

/* Reads n bytes, at most 4, as a big-endian number: the bytes 01 02 give 0x0102. Running past the
   end is fatal, so callers need no check for fixed-size items. */
static uint32_t rd(Reader* r, int n) {
    if (r->end - r->p < n) fatal("class file %s is truncated", r->file);
    uint32_t v = 0;
    for (int i = 0; i < n; i++) v = (v << 8) | *r->p++;
    return v;
}

static VmClass* find_class(const char* name) {
    for (VmClass* c = classes; c; c = c->next)
        if (strcmp(c->body.name, name) == 0) return c;
    return NULL;
}

/* Looks at the first character alone, so an array such as "[J" is a reference and takes one slot. */
static int slots_of(const char* sig) {
    return (sig[0] == 'J' || sig[0] == 'D') ? 2 : 1;
}

/* Argument slots of a descriptor "(...)R", and the result's slots. */
static int arg_slots(const char* desc, uint32_t* result) {
    /* For "(I[JLjava/lang/String;D)V" the count goes 1, 2, 3, 5 and the result takes 0 slots. The
       brackets are skipped before the element type, so "[J" counts once. The receiver is not
       included; callers add it. */
    int n = 0;
    const char* p = desc + 1;
    while (*p && *p != ')') {
        if (*p == 'J' || *p == 'D') { n += 2; p++; continue; }
        n++;
        while (*p == '[') p++;
        if (*p == 'L') { while (*p && *p != ';') p++; }
        if (*p) p++;
    }
    if (result) *result = (p[0] == ')' && p[1] == 'V') ? 0 : (p[0] == ')' && (p[1] == 'J' || p[1] == 'D')) ? 2 : 1;
    return n;
}

static VmClass* load_class(const char* name);
static VmClass* cp_class(VmClass* c, uint16_t i);
static void run_clinit(VmClass* c);

/* Registers the class before its members are read, so that a lookup by name from within its own
   loading finds it. The instance size starts at the superclass's, which places new fields behind
   the inherited ones. */
static VmClass* new_class(const char* name, VmClass* super, const char* source) {
    VmClass* c = zalloc(sizeof(VmClass));
    c->body.self_vm = (uint32_t)(uintptr_t)c;
    c->body.name = dupstr(name);
    c->body.source = dupstr(source);
    c->body.handle = &c->handle;
    c->handle.body = &c->body;
    c->super = super;
    c->body.super = super ? &super->handle : NULL;
    c->body.instance_size = super ? super->body.instance_size : 0;
    /* 32-byte aligned: the low 5 bits of an object's method-table word are
     * the array type code, 0 for an object. */
    uint32_t* mt = aligned_alloc(32, 32);
    if (!mt) fatal("out of memory");
    memset(mt, 0, 32);
    /* An object reaches its class through this word: method table, class handle, body, self_vm.
       See class_of. */
    mt[0] = (uint32_t)(uintptr_t)&c->handle;
    c->body.method_table = (uint32_t)(uintptr_t)mt;
    c->body.loaded = 1;
    c->next = classes;
    classes = c;
    return c;
}

/* The superclass must have been registered already; an unknown name leaves the class without one.
   The source name comes from the last part of the name, so java/lang/String gets String.java. */
static VmClass* builtin_class(const char* name, const char* super, uint32_t instance_size) {
    VmClass* s = super ? find_class(super) : NULL;
    const char* slash = strrchr(name, '/');
    char source[128];
    snprintf(source, sizeof source, "%s.java", slash ? slash + 1 : name);
    VmClass* c = new_class(name, s, source);
    c->builtin = 1;
    c->body.access = 0x21;
    /* The size can only grow: Exception passes 0 and keeps the 8 bytes of Throwable. */
    if (instance_size > c->body.instance_size) c->body.instance_size = instance_size;
    return c;
}

/* Answers a buffer the caller frees, or NULL when the file cannot be opened or read in full. The
   size is written on success only. */
static char* read_whole(const char* path, size_t* size) {
    FILE* f = fopen(path, "rb");
    if (!f) return NULL;
    fseek(f, 0, SEEK_END);
    long n = ftell(f);
    fseek(f, 0, SEEK_SET);
    char* buf = zalloc((size_t)n + 1);
    if (n > 0 && fread(buf, 1, (size_t)n, f) != (size_t)n) { fclose(f); free(buf); return NULL; }
    fclose(f);
    *size = (size_t)n;
    return buf;
}

/* Index 0 and entries that are no text are fatal. The text belongs to the pool and must not be
   freed. */
static const char* cp_utf(VmClass* c, uint16_t i) {
    if (i == 0 || i >= c->cp_count || c->cp[i].tag != 1) fatal("bad constant %u in %s", i, c->body.name);
    return c->cp[i].utf;
}

/* Reads a Code attribute through a reader limited to it. The fields come in file order, so each
   read also positions the next one. */
static void parse_code(VmClass* c, MethodBlock* m, Reader* r) {
    m->max_stack = rd(r, 2);
    m->max_locals = rd(r, 2);
    m->code_length = rd(r, 4);
    if ((size_t)(r->end - r->p) < m->code_length) fatal("truncated code in %s", c->body.name);
    m->code = zalloc(m->code_length);
    /* The code is copied because the file buffer is freed after loading, and because it is written
       to later: breakpoints and the quick form of "new" are patched into it. */
    memcpy(m->code, r->p, m->code_length);
    r->p += m->code_length;
    m->handler_count = rd(r, 2);
    m->handlers = zalloc(m->handler_count * sizeof(ExceptionEntry));
    for (uint32_t i = 0; i < m->handler_count; i++) {
        m->handlers[i].start = rd(r, 2);
        m->handlers[i].end = rd(r, 2);
        m->handlers[i].handler = rd(r, 2);
        m->handlers[i].catch_type = rd(r, 2);
    }
    uint32_t attrs = rd(r, 2);
    for (uint32_t a = 0; a < attrs; a++) {
        const char* an = cp_utf(c, rd(r, 2));
        uint32_t len = rd(r, 4);
        /* The attribute is read through its own cursor, while the outer one moves on by the stated
           length below. Unknown attributes and unread bytes are skipped that way without upsetting
           the next item. */
        Reader sub = {r->p, r->p + len, r->file};
        if ((size_t)(r->end - r->p) < len) fatal("truncated attribute in %s", c->body.name);
        if (strcmp(an, "LineNumberTable") == 0) {
            uint32_t n = rd(&sub, 2);
            /* A method may have several line tables. Each one is appended to the entries read
               before, so a pc is looked up in a single array. */
            LineEntry* lines = zalloc((m->line_count + n) * sizeof(LineEntry));
            if (m->line_count) memcpy(lines, m->lines, m->line_count * sizeof(LineEntry));
            for (uint32_t i = 0; i < n; i++) {
                lines[m->line_count + i].pc = rd(&sub, 2);
                lines[m->line_count + i].line = rd(&sub, 2);
            }
            free(m->lines);
            m->lines = lines;
            m->line_count += n;
        } else if (strcmp(an, "LocalVariableTable") == 0) {
            uint32_t n = rd(&sub, 2);
            m->locals = zalloc(n * sizeof(LocalVarEntry));
            for (uint32_t i = 0; i < n; i++) {
                m->locals[i].start = rd(&sub, 2);
                m->locals[i].length = rd(&sub, 2);
                m->locals[i].name_index = (int16_t)rd(&sub, 2);
                m->locals[i].signature_index = (int16_t)rd(&sub, 2);
                m->locals[i].slot = rd(&sub, 2);
            }
            m->local_count = n;
        }
        r->p += len;
    }
}

/* Builds a class from the bytes of its file. The superclass is loaded before the class is created,
   since field offsets continue from its instance size. Malformed input ends the process, so a
   returned class is fully parsed. */
static VmClass* parse_class(const char* name, const uint8_t* data, size_t size, const char* file) {
    Reader r = {data, data + size, file};
    if (rd(&r, 4) != 0xCAFEBABE) fatal("%s is no class file", file);
    rd(&r, 4);
    uint16_t count = rd(&r, 2);
    CpEntry* cp = zalloc(count * sizeof(CpEntry));
    for (uint16_t i = 1; i < count; i++) {
        cp[i].tag = rd(&r, 1);
        switch (cp[i].tag) {
        case 1: {
            uint32_t len = rd(&r, 2);
            if ((size_t)(r.end - r.p) < len) fatal("truncated text in %s", file);
            char* s = zalloc(len + 1);
            memcpy(s, r.p, len);
            r.p += len;
            cp[i].utf = s;
            break;
        }
        case 3: case 4: cp[i].value[0] = rd(&r, 4); break;
        /* These constants occupy two pool indices, hence the additional i++. The file stores the
           high word first, so value[1] is read before value[0]. */
        case 5: case 6:
            cp[i].value[1] = rd(&r, 4);
            cp[i].value[0] = rd(&r, 4);
            i++;
            break;
        case 7: case 8: cp[i].a = rd(&r, 2); break;
        case 9: case 10: case 11: case 12: cp[i].a = rd(&r, 2); cp[i].b = rd(&r, 2); break;
        default: fatal("constant tag %u in %s is not supported", cp[i].tag, file);
        }
    }
    uint16_t access = rd(&r, 2);
    uint16_t this_index = rd(&r, 2);
    uint16_t super_index = rd(&r, 2);
    const char* this_name = (this_index < count && cp[this_index].tag == 7 && cp[cp[this_index].a].tag == 1)
                                ? cp[cp[this_index].a].utf : "";
    /* The name inside the file must equal the requested one, or later lookups by name would miss
       the class and load it again. */
    if (strcmp(this_name, name) != 0) fatal("%s holds class %s, not %s", file, this_name, name);

    VmClass* super = NULL;
    if (super_index) {
        if (super_index >= count || cp[super_index].tag != 7) fatal("bad superclass in %s", file);
        super = load_class(cp[cp[super_index].a].utf);
    }
    VmClass* c = new_class(name, super, "");
    c->cp = cp;
    c->cp_count = count;
    c->body.access = access;

    /* The constant pool as the debugger reads it: texts by address, the tag
     * bytes in entry 0's array. */
    uint8_t* tags = zalloc(count);
    uint32_t* words = zalloc(count * sizeof(uint32_t));
    for (uint16_t i = 1; i < count; i++) {
        tags[i] = cp[i].tag;
        if (cp[i].tag == 1) words[i] = (uint32_t)(uintptr_t)cp[i].utf;
        else if (cp[i].tag == 3 || cp[i].tag == 4) words[i] = cp[i].value[0];
    }
    /* Entry 0 is unused by class files, so it carries the address of the tag bytes; cp_class
       updates those when it resolves an entry. */
    words[0] = (uint32_t)(uintptr_t)tags;
    c->body.cpool = words;

    c->body.interface_count = rd(&r, 2);
    c->body.interfaces = zalloc(c->body.interface_count * 2);
    for (uint16_t i = 0; i < c->body.interface_count; i++) c->body.interfaces[i] = rd(&r, 2);

    c->body.field_count = rd(&r, 2);
    c->body.fields = zalloc(c->body.field_count * sizeof(FieldBlock));
    for (uint16_t i = 0; i < c->body.field_count; i++) {
        FieldBlock* f = &c->body.fields[i];
        f->clazz = &c->body;
        f->access = rd(&r, 2);
        f->name = cp_utf(c, rd(&r, 2));
        f->signature = cp_utf(c, rd(&r, 2));
        uint32_t attrs = rd(&r, 2);
        /* Pool index of the field's ConstantValue, or -1 without one; it is applied after all
           attributes have been read. */
        int constant = -1;
        for (uint32_t a = 0; a < attrs; a++) {
            const char* an = cp_utf(c, rd(&r, 2));
            uint32_t len = rd(&r, 4);
            if ((size_t)(r.end - r.p) < len) fatal("truncated field attribute in %s", file);
            if (strcmp(an, "ConstantValue") == 0 && len == 2) {
                Reader sub = {r.p, r.p + len, file};
                constant = (int)rd(&sub, 2);
            }
            r.p += len;
        }
        int size = slots_of(f->signature) * 4;
        if (f->access & 0x08) {
            /* The value word of a static holds a one-slot value itself, but for a long or double
               it holds the address of a separate 8-byte cell. The field access in invoke makes the
               same distinction. */
            if (size > 4) f->value = (uint32_t)(uintptr_t)zalloc(8);
            /* A static int constant is held in the field block itself, marked
               as known (0x1000), as the classic VM does. */
            if (size == 4 && constant > 0 && constant < count && (cp[constant].tag == 3 || cp[constant].tag == 4)) {
                f->value = cp[constant].value[0];
                f->access |= 0x1000;
            }
        } else {
            /* For an instance field the word is its byte offset in the object. With an inherited
               size of 8, an int gets offset 8, a following long 12, and the instance size becomes
               20. */
            f->value = c->body.instance_size;
            c->body.instance_size += size;
        }
    }

    c->body.method_count = rd(&r, 2);
    c->body.methods = zalloc(c->body.method_count * sizeof(MethodBlock));
    for (uint16_t i = 0; i < c->body.method_count; i++) {
        MethodBlock* m = &c->body.methods[i];
        m->clazz = &c->body;
        m->access = rd(&r, 2);
        m->name = cp_utf(c, rd(&r, 2));
        m->signature = cp_utf(c, rd(&r, 2));
        /* Counts the receiver of an instance method, so that invoke can copy receiver and
           arguments in one piece. */
        m->arg_slots = arg_slots(m->signature, &m->returns) + ((m->access & 0x08) ? 0 : 1);
        uint32_t attrs = rd(&r, 2);
        for (uint32_t a = 0; a < attrs; a++) {
            const char* an = cp_utf(c, rd(&r, 2));
            uint32_t len = rd(&r, 4);
            if ((size_t)(r.end - r.p) < len) fatal("truncated method attribute in %s", file);
            Reader sub = {r.p, r.p + len, file};
            if (strcmp(an, "Code") == 0) parse_code(c, m, &sub);
            r.p += len;
        }
    }
    uint32_t attrs = rd(&r, 2);
    for (uint32_t a = 0; a < attrs; a++) {
        const char* an = cp_utf(c, rd(&r, 2));
        uint32_t len = rd(&r, 4);
        if ((size_t)(r.end - r.p) < len) fatal("truncated class attribute in %s", file);
        if (strcmp(an, "SourceFile") == 0 && len == 2) {
            Reader sub = {r.p, r.p + len, file};
            /* Replaces the empty source name given at creation. The text is copied, so that
               freeing the old one works the same for each class. */
            free((char*)c->body.source);
            c->body.source = dupstr(cp_utf(c, rd(&sub, 2)));
        }
        r.p += len;
    }
    return c;
}

/* Answers the class of that name, loading it at first use; a class that cannot be loaded ends the
   process. Because parse_class registers the class, references back to it from its interfaces or
   its initialiser find it instead of loading it twice. */
static VmClass* load_class(const char* name) {
    VmClass* c = find_class(name);
    if (c) return c;
    char path[2048];
    snprintf(path, sizeof path, "%s/%s.class", class_path, name);
    size_t size = 0;
    char* data = read_whole(path, &size);
    if (!data) fatal("class %s not found (%s)", name, path);
    c = parse_class(name, (const uint8_t*)data, size, path);
    /* Texts, code and tables were copied while parsing, so nothing points into the buffer any
       more. */
    free(data);
    /* The interfaces are loaded and resolved with the class. */
    for (uint16_t i = 0; i < c->body.interface_count; i++) cp_class(c, c->body.interfaces[i]);
    /* Raised before the static initialiser runs, so the debugger knows the class before any of its
       code executes. */
    raise_event(EV_CLASS_DELTA, 1, (uint32_t)(uintptr_t)&c->body, 0, 0);
    run_clinit(c);
    return c;
}

/* ---- objects ---- */

static Handle* new_object(VmClass* c) {
    Handle* h = zalloc(sizeof(Handle));
    /* The body is zeroed, which gives the fields their default values. Objects are not collected:
       nothing frees a handle or its body. */
    h->body = zalloc(c->body.instance_size);
    h->mt = c->body.method_table;
    return h;
}

/* For objects only. The mt word of an array holds length and type code instead of an address and
   must not be followed. */
static VmClass* class_of(Handle* h) {
    uint32_t* mt = (uint32_t*)(uintptr_t)h->mt;
    Handle* ch = (Handle*)(uintptr_t)mt[0];
    return (VmClass*)(uintptr_t)((ClassBody*)ch->body)->self_vm;
}

/* The mt word packs the length above a 5-bit type code: three chars, type 5, give 3 << 5 | 5 =
   101, and 101 >> 5 is 3 again. The limit keeps the length within the remaining 27 bits. */
static Handle* new_array(uint32_t type, uint32_t length, VmClass* element) {
    if (length > 0x7FFFFFF) fatal("array of %u elements is too large", length);
    uint32_t unit = (type == 5 || type == 9) ? 2 : (type == 4 || type == 8) ? 1 : (type == 7 || type == 11) ? 8 : 4;
    Handle* h = zalloc(sizeof(Handle));
    /* One word more than the elements need. For an array of references it holds the class of the
       elements, right behind the last one. */
    h->body = zalloc(length * unit + 4);
    h->mt = (length << 5) | type;
    if (type == 2 && element) ((uint32_t*)h->body)[length] = (uint32_t)(uintptr_t)&element->handle;
    return h;
}

static uint32_t array_length(Handle* h) { return h->mt >> 5; }

static VmClass *string_class, *thread_class, *group_class, *printstream_class, *throwable_class;
static Handle* system_out;
static Handle* main_group;

/* Each byte becomes one 16-bit character with the same value. There is no terminator; the length
   is in the handle. */
static Handle* new_char_array(const char* s) {
    uint32_t n = (uint32_t)strlen(s);
    Handle* a = new_array(5, n, NULL);
    uint16_t* u = a->body;
    for (uint32_t i = 0; i < n; i++) u[i] = (uint8_t)s[i];
    return a;
}

/* Lays out the three words of a String: character array, offset of the first character and count.
   They match the 12 bytes reserved for the class in boot. */
static Handle* new_string(const char* s) {
    Handle* h = new_object(string_class);
    uint32_t* b = h->body;
    b[0] = (uint32_t)(uintptr_t)new_char_array(s);
    b[1] = 0;
    b[2] = (uint32_t)strlen(s);
    return h;
}

/* The String's characters as 8-bit text (a heap copy). */
static char* string_text(Handle* h) {
    if (!h) return dupstr("null");
    uint32_t* b = h->body;
    Handle* chars = (Handle*)(uintptr_t)b[0];
    uint32_t off = b[1], n = b[2];
    /* The caller frees the copy. A null reference reads as "null", and a character above 255 keeps
       its low byte only. */
    char* s = zalloc(n + 1);
    uint16_t* u = chars->body;
    for (uint32_t i = 0; i < n; i++) s[i] = (char)u[off + i];
    return s;
}

/* ---- threads ---- */

static SysThread* thread_chain;
/* Incremented before use, so the first thread created without a name is Thread-1. */
static int thread_counter;

/* Ties the system record, the thread object and its execution environment together. It needs
   main_group, so boot must have run. A name already set by the constructor is kept; the given one
   is used otherwise. */
static SysThread* new_thread_record(Handle* thread_object, const char* name) {
    SysThread* s = zalloc(sizeof(SysThread));
    ThreadObject* t = thread_object->body;
    s->thread = thread_object;
    s->state = 1;
    t->sys = s;
    t->ee = zalloc(sizeof(ExecEnv));
    t->ee->owner = t;
    t->group = main_group;
    t->priority = 5;
    if (!t->name) t->name = new_char_array(name);
    return s;
}

/* Must run on the thread being linked, because the id stored is that of the caller. New threads go
   to the front of the chain. */
static void link_thread(SysThread* s) {
    s->os_id = (uint32_t)syscall(SYS_gettid);
    s->next = thread_chain;
    thread_chain = s;
}

/* Walks the links rather than the records, so the first record needs no special case. A record
   that is not in the chain changes nothing. */
static void unlink_thread(SysThread* s) {
    for (SysThread** p = &thread_chain; *p; p = &(*p)->next)
        if (*p == s) { *p = s->next; return; }
}

/* ---- the interpreter ---- */

typedef struct Value {
    /* Low word first, as on the operand stack. A one-slot result uses w[0]. */
    uint32_t w[2];
} Value;

/* RUN_THREW means that the exception is still pending in the execution environment and the caller
   has to handle or pass it on. */
enum { RUN_RETURNED = 0, RUN_THREW = 1 };

static int invoke(ExecEnv* ee, MethodBlock* m, uint32_t* args, Value* result);

/* Name and descriptor must both match. With up set the search goes on through the superclasses and
   the nearest definition wins, which gives overriding; without it only the class itself is
   searched. */
static MethodBlock* find_method(VmClass* c, const char* name, const char* sig, int up) {
    for (; c; c = up ? c->super : NULL)
        for (uint16_t i = 0; i < c->body.method_count; i++)
            if (strcmp(c->body.methods[i].name, name) == 0 && strcmp(c->body.methods[i].signature, sig) == 0)
                return &c->body.methods[i];
    return NULL;
}

static void run_clinit(VmClass* c) {
    MethodBlock* m = find_method(c, "<clinit>", "()V", 0);
    if (!m || c->body.statics_done) return;
    /* Set before the call, since the initialiser may refer to its own class and must not be
       started a second time. */
    c->body.statics_done = 1;
    /* A separate environment without an owner: step_check finds no thread there, so static
       initialisers are not stepped through. */
    ExecEnv ee = {0};
    Value v;
    if (invoke(&ee, m, NULL, &v) == RUN_THREW) fatal("exception in the static initialiser of %s", c->body.name);
}

/* A class counts as its own subclass. Only superclasses are followed, not interfaces. */
static int is_subclass(VmClass* c, VmClass* of) {
    for (; c; c = c->super)
        if (c == of) return 1;
    return 0;
}

/* Resolves a class constant once and remembers the result. The first use may load the class and
   run its initialiser. The debugger's view changes with it: the tag byte becomes 0x87, which is 7
   with the top bit set, and the word becomes the handle's address. The private tag stays 7, so the
   check above still holds on later calls. */
static VmClass* cp_class(VmClass* c, uint16_t i) {
    if (i == 0 || i >= c->cp_count || c->cp[i].tag != 7) fatal("bad class constant %u in %s", i, c->body.name);
    if (!c->cp[i].resolved) {
        VmClass* r = load_class(cp_utf(c, c->cp[i].a));
        c->cp[i].resolved = r;
        ((uint8_t*)(uintptr_t)c->body.cpool[0])[i] = 0x87;
        c->body.cpool[i] = (uint32_t)(uintptr_t)&r->handle;
    }
    return c->cp[i].resolved;
}

/* A member reference: its class's name, the member's name and descriptor. */
static void cp_member(VmClass* c, uint16_t i, const char** cls, const char** name, const char** desc) {
    /* Tags 9 to 11 are field, method and interface method references, which share one layout, so
       fields and calls both come through here. */
    if (i == 0 || i >= c->cp_count || c->cp[i].tag < 9 || c->cp[i].tag > 11) fatal("bad member constant %u", i);
    uint16_t ci = c->cp[i].a, nt = c->cp[i].b;
    *cls = cp_utf(c, c->cp[ci].a);
    *name = cp_utf(c, c->cp[nt].a);
    *desc = cp_utf(c, c->cp[nt].b);
}

/* Matches by name alone, beginning at the given class, so a field of a subclass hides one of the
   same name above it. */
static FieldBlock* find_field(VmClass* c, const char* name) {
    for (; c; c = c->super)
        for (uint16_t i = 0; i < c->body.field_count; i++)
            if (strcmp(c->body.fields[i].name, name) == 0) return &c->body.fields[i];
    return NULL;
}

/* Creates the exception without running a constructor and leaves it pending. The interpreter has
   to go to its thrown label next, as nothing else looks at the pending exception. */
static Handle* throw_new(ExecEnv* ee, const char* cls) {
    Handle* h = new_object(load_class(cls));
    ee->exception = h;
    return h;
}

static void print_line(ExecEnv* ee, const char* text) {
    (void)ee;
    size_t n = strlen(text);
    char* line = zalloc(n + 2);
    memcpy(line, text, n);
    line[n] = '\n';
    /* The debugger is told before the text is written. The length includes the line end, and the
       buffer must live until the event returns. */
    raise_event(EV_OUTPUT, 0, (uint32_t)(uintptr_t)line, (uint32_t)(n + 1), 0);
    fwrite(line, 1, n + 1, stdout);
    fflush(stdout);
    free(line);
}

static void* thread_main(void* arg);

/* Methods of the built-in classes. Answers 1 when it was one. */
static int native_call(ExecEnv* ee, const char* cls, const char* name, const char* desc, uint32_t* a, Value* r) {
    /* The words in a are the receiver, if the method has one, followed by the arguments; a result
       goes into r. When 0 is answered, invoke ends the process with a message naming the method. */
    char buf[64];
    if (strcmp(name, "<init>") == 0 && (strcmp(cls, "java/lang/Object") == 0 || strcmp(cls, "java/lang/Throwable") == 0 ||
                                        strcmp(cls, "java/lang/Exception") == 0 ||
                                        strcmp(cls, "java/lang/RuntimeException") == 0))
        return 1;
    /* Objects of a program's own Thread subclasses come here as well, because invoke replaces the
       class name by that of the nearest built-in superclass. */
    if (strcmp(cls, "java/lang/Thread") == 0) {
        Handle* self = (Handle*)(uintptr_t)a[0];
        ThreadObject* t = self->body;
        if (strcmp(name, "<init>") == 0) {
            if (strcmp(desc, "(Ljava/lang/String;)V") == 0) {
                char* s = string_text((Handle*)(uintptr_t)a[1]);
                t->name = new_char_array(s);
                free(s);
            } else {
                snprintf(buf, sizeof buf, "Thread-%d", ++thread_counter);
                t->name = new_char_array(buf);
            }
            return 1;
        }
        if (strcmp(name, "start") == 0) {
            /* The record is made first because it is the new thread's argument. That thread blocks
               on vm_lock, which the caller holds, so the pthread word below is stored before it
               can run. */
            SysThread* s = new_thread_record(self, "");
            pthread_t th;
            if (pthread_create(&th, NULL, thread_main, s) != 0) fatal("cannot start a thread");
            s->pthread = (uint32_t)th;
            return 1;
        }
        if (strcmp(name, "join") == 0) {
            SysThread* s = t->sys;
            if (s && s->pthread) {
                pthread_t th = (pthread_t)s->pthread;
                /* Cleared before the lock is released, so that no other join waits for the same
                   thread again. Joining a thread that was not started returns at once. */
                s->pthread = 0;
                /* The joined thread needs this lock to run and to finish; waiting with it held
                   would never end. */
                pthread_mutex_unlock(&vm_lock);
                pthread_join(th, NULL);
                pthread_mutex_lock(&vm_lock);
            }
            return 1;
        }
        if (strcmp(name, "run") == 0) return 1;
    }
    if (strcmp(cls, "java/io/PrintStream") == 0 && strcmp(name, "println") == 0) {
        char* text;
        if (strcmp(desc, "(Ljava/lang/String;)V") == 0) text = string_text((Handle*)(uintptr_t)a[1]);
        else if (strcmp(desc, "(I)V") == 0) { snprintf(buf, sizeof buf, "%d", (int32_t)a[1]); text = dupstr(buf); }
        else if (strcmp(desc, "(J)V") == 0) {
            /* The low word of a long comes first: a[1] = 1 and a[2] = 1 print 4294967297. */
            snprintf(buf, sizeof buf, "%lld", (long long)(((uint64_t)a[2] << 32) | a[1]));
            text = dupstr(buf);
        } else if (strcmp(desc, "(C)V") == 0) { buf[0] = (char)a[1]; buf[1] = 0; text = dupstr(buf); }
        else if (strcmp(desc, "()V") == 0) text = dupstr("");
        else return 0;
        print_line(ee, text);
        free(text);
        return 1;
    }
    if (strcmp(cls, "java/lang/String") == 0) {
        if (strcmp(name, "valueOf") == 0 && strcmp(desc, "(I)Ljava/lang/String;") == 0) {
            snprintf(buf, sizeof buf, "%d", (int32_t)a[0]);
            r->w[0] = (uint32_t)(uintptr_t)new_string(buf);
            return 1;
        }
        if (strcmp(name, "valueOf") == 0 && strcmp(desc, "(Ljava/lang/Object;)Ljava/lang/String;") == 0) {
            Handle* h = (Handle*)(uintptr_t)a[0];
            /* A String is handed back as the same object. Other objects all read "object", and
               null becomes the text "null". */
            r->w[0] = (h && class_of(h) == string_class) ? a[0] : (uint32_t)(uintptr_t)new_string(h ? "object" : "null");
            return 1;
        }
        /* A null argument is appended as "null", as string_text turns it into that. The receiver
           was checked by invoke. */
        if (strcmp(name, "concat") == 0) {
            char* x = string_text((Handle*)(uintptr_t)a[0]);
            char* y = string_text((Handle*)(uintptr_t)a[1]);
            char* z = zalloc(strlen(x) + strlen(y) + 1);
            strcpy(z, x);
            strcat(z, y);
            r->w[0] = (uint32_t)(uintptr_t)new_string(z);
            free(x);
            free(y);
            free(z);
            return 1;
        }
    }
    return 0;
}

/* The handler of the method for an exception of class ex thrown at pc
 * offset, or -1. */
static int find_handler(MethodBlock* m, uint32_t pc, VmClass* ex) {
    VmClass* c = (VmClass*)(uintptr_t)m->clazz->self_vm;
    for (uint32_t i = 0; i < m->handler_count; i++) {
        ExceptionEntry* e = &m->handlers[i];
        /* A range includes its start and excludes its end. The table is searched in order and the
           first match wins, so inner handlers must come before outer ones; a catch type of 0
           matches everything. */
        if (pc < e->start || pc >= e->end) continue;
        if (e->catch_type == 0 || is_subclass(ex, cp_class(c, e->catch_type))) return e->handler;
    }
    return -1;
}

/* Where an exception thrown now will be caught (a byte-code address), or 0. */
static uint32_t catch_address(ExecEnv* ee, VmClass* ex) {
    /* Goes from the newest frame outwards. In a waiting caller lastpc still names the call
       instruction, so its offset is the right one for the handler ranges. Frames without
       byte-codes, such as a thread's entry frame, are passed over. */
    int depth = 0;
    for (JavaFrame* f = ee->current; f && depth < 100000; f = f->prev, depth++) {
        if (!f->method || !f->method->code) continue;
        int h = find_handler(f->method, (uint32_t)(f->lastpc - f->method->code), ex);
        if (h >= 0) return (uint32_t)(uintptr_t)(f->method->code + h);
    }
    return 0;
}

/* sp points at the next free word: a push stores and then advances, a pop steps back and then
   reads. */
#define PUSH(v) (*sp++ = (uint32_t)(v))
#define POP() (*--sp)
/* Two words, low one first, like the constants, the locals and the Value record. POPL undoes it. */
#define PUSHL(v) do { uint64_t _v = (uint64_t)(v); sp[0] = (uint32_t)_v; sp[1] = (uint32_t)(_v >> 32); sp += 2; } while (0)
#define POPL() (sp -= 2, ((uint64_t)sp[1] << 32) | sp[0])
#define U2(p) ((uint16_t)(((p)[0] << 8) | (p)[1]))
/* A local slot, checked against the method's frame size. */
#define L(i) (*local_at(m, locals, (uint32_t)(i)))
/* A signed big-endian operand: the bytes FF FD give -3, a branch backwards. */
#define S2(p) ((int16_t)U2(p))

/* Checks every index against max_locals, because the index comes from the class file and would
   otherwise reach beyond the array. */
static uint32_t* local_at(MethodBlock* m, uint32_t* locals, uint32_t i) {
    if (i >= m->max_locals) fatal("local %u beyond the frame of %s.%s", i, m->clazz->name, m->name);
    return &locals[i];
}

/* Whether pc starts a line of the method's line table. */
static int starts_line(MethodBlock* m, const uint8_t* pc) {
    /* Line tables hold offsets from the start of the code, while the interpreter works with
       addresses. */
    uint32_t off = (uint32_t)(pc - m->code);
    for (uint32_t i = 0; i < m->line_count; i++)
        if (m->lines[i].pc == off) return 1;
    return 0;
}

/* A thread that steps reports each line it reaches: stepping into (its step
   word 1), at any line start; stepping over (the word names the method block
   the step began in), at a line start of that method or, once no frame runs
   that method any more, of the frame it returned to. */
static void step_check(ExecEnv* ee, MethodBlock* m, const uint8_t* pc) {
    ThreadObject* t = ee->owner;
    if (!single_step_word || !t || !t->step || !starts_line(m, pc)) return;
    if (t->step != 1 && t->step != (uint32_t)(uintptr_t)m) {
        /* Example: a step over begins in A, which calls B. While B runs, A is found further down
           and B's lines stay silent. Once A has returned to C, no frame of A is left and the next
           line start in C is reported. The search begins at the previous frame because the current
           one runs m. */
        for (JavaFrame* f = ee->current ? ee->current->prev : NULL; f; f = f->prev)
            if ((uint32_t)(uintptr_t)f->method == t->step) return; /* deeper than the step's method */
    }
    raise_event(EV_STEP_COMPLETED, (uint32_t)(uintptr_t)pc, 0, 0, 0);
}

/* Runs one method to its end; each byte-code call recurses here with a frame of its own. The
   result is written for RUN_RETURNED, while for RUN_THREW the exception is left in ee. The frame
   is linked at entry and removed at the done label, which every way out passes. */
static int invoke(ExecEnv* ee, MethodBlock* m, uint32_t* args, Value* result) {
    if (!m->code) fatal("%s.%s has no code", m->clazz->name, m->name);
    VmClass* c = (VmClass*)(uintptr_t)m->clazz->self_vm;
    JavaFrame* f = zalloc(sizeof(JavaFrame));
    uint32_t* locals = zalloc((m->max_locals + 1) * 4);
    uint32_t* stack = zalloc((m->max_stack + 2) * 4);
    if (m->arg_slots > m->max_locals) fatal("arguments beyond the frame of %s.%s", m->clazz->name, m->name);
    /* The arguments still lie on the caller's operand stack; they are copied so that the method
       may overwrite its locals. A static initialiser has none and passes NULL. */
    if (args) memcpy(locals, args, m->arg_slots * 4);
    f->locals = locals;
    f->stack = stack;
    f->method = m;
    f->prev = ee->current;
    /* Linked before the first instruction, so that debugger, step_check and catch_address see this
       frame as the newest. */
    ee->current = f;
    uint32_t* sp = stack;
    uint8_t* pc = m->code;
    int status = RUN_RETURNED;
    result->w[0] = result->w[1] = 0;

    for (;;) {
        /* Both bounds are checked before each instruction, so a wrong jump or an unbalanced stack
           ends the process here with the method's name. */
        if (pc < m->code || pc >= m->code + m->code_length) fatal("pc outside the code of %s.%s", m->clazz->name, m->name);
        if (sp < stack || sp > stack + m->max_stack) fatal("operand stack of %s.%s overflows", m->clazz->name, m->name);
        /* Kept current for each instruction: the debugger reads its position from the frame, and
           catch_address uses it to find handlers. */
        f->lastpc = pc;
        f->optop = sp;
        step_check(ee, m, pc);
        uint8_t op = *pc;
        if (op == 0xCA) {
            /* The event carries 0xCA as its second argument and the debugger replaces it with the
               covered opcode. If it is still 0xCA afterwards, nobody answered. Only op changes;
               the breakpoint stays in the code and stops again next time. */
            raise_event(EV_BREAK, (uint32_t)(uintptr_t)pc, 0xCA, 0, 0);
            op = (uint8_t)JVM_DEBUG_EVENT.arg[1];
            if (op == 0xCA) fatal("breakpoint without its opcode at %p", (void*)pc);
        }
        /* As the classic VM does, "new" becomes its quick form the first time
           it runs; where the debugger's breakpoint covers it, the debugger is
           told the new opcode instead. */
        if (op == 0xbb) {
            if (*pc == 0xCA) raise_event(EV_OPCODE_CHANGE, (uint32_t)(uintptr_t)pc, 0xdd, 0, 0);
            else *pc = 0xdd;
            op = 0xdd;
        }
        switch (op) {
        case 0x00: pc++; break;
        case 0x01: PUSH(0); pc++; break;
        case 0x02: case 0x03: case 0x04: case 0x05: case 0x06: case 0x07: case 0x08:
            /* Maps 0x02 to 0x08 onto the constants -1 to 5. */
            PUSH((int32_t)op - 3); pc++; break;
        case 0x09: case 0x0a: PUSHL(op - 9); pc++; break;
        case 0x10: PUSH((int8_t)pc[1]); pc += 2; break;
        case 0x11: PUSH(S2(pc + 1)); pc += 3; break;
        case 0x12: case 0x13: {
            /* The short form has a one-byte index and the wide form two, which is also why pc
               advances by 2 or 3 below. */
            uint16_t i = op == 0x12 ? pc[1] : U2(pc + 1);
            if (i == 0 || i >= c->cp_count) fatal("bad constant");
            CpEntry* e = &c->cp[i];
            if (e->tag == 8) {
                /* Created once per constant, so running the same instruction again pushes the same
                   object and comparing references works. */
                if (!e->resolved) e->resolved = new_string(cp_utf(c, e->a));
                PUSH((uintptr_t)e->resolved);
            } else if (e->tag == 3 || e->tag == 4) {
                PUSH(e->value[0]);
            } else fatal("ldc of constant tag %u", e->tag);
            pc += op == 0x12 ? 2 : 3;
            break;
        }
        case 0x14: {
            uint16_t i = U2(pc + 1);
            if (i == 0 || i >= c->cp_count || (c->cp[i].tag != 5 && c->cp[i].tag != 6)) fatal("bad long constant");
            PUSH(c->cp[i].value[0]);
            PUSH(c->cp[i].value[1]);
            pc += 3;
            break;
        }
        case 0x15: case 0x17: case 0x19: PUSH(L(pc[1])); pc += 2; break;
        /* A two-slot value lies in two neighbouring locals, low word in the lower one, and is
           pushed in that order. The stores below pop the high word first. */
        case 0x16: case 0x18: PUSH(L(pc[1])); PUSH(L(pc[1] + 1)); pc += 2; break;
        case 0x1a: case 0x1b: case 0x1c: case 0x1d: PUSH(L(op - 0x1a)); pc++; break;
        case 0x1e: case 0x1f: case 0x20: case 0x21:
            PUSH(L(op - 0x1e)); PUSH(L(op - 0x1e + 1)); pc++; break;
        case 0x2a: case 0x2b: case 0x2c: case 0x2d: PUSH(L(op - 0x2a)); pc++; break;
        case 0x2e: case 0x32: case 0x34: {
            uint32_t i = POP();
            Handle* a = (Handle*)(uintptr_t)POP();
            if (!a) { throw_new(ee, "java/lang/NullPointerException"); goto thrown; }
            /* The index is unsigned, so -1 arrives as 0xFFFFFFFF and fails the same test as one
               that is too large. The null test has to come first, as the length is read through
               the handle. */
            if (i >= array_length(a)) { throw_new(ee, "java/lang/ArrayIndexOutOfBoundsException"); goto thrown; }
            PUSH(op == 0x34 ? ((uint16_t*)a->body)[i] : ((uint32_t*)a->body)[i]);
            pc++;
            break;
        }
        case 0x36: case 0x38: case 0x3a: L(pc[1]) = POP(); pc += 2; break;
        case 0x37: case 0x39: L(pc[1] + 1) = POP(); L(pc[1]) = POP(); pc += 2; break;
        case 0x3b: case 0x3c: case 0x3d: case 0x3e: L(op - 0x3b) = POP(); pc++; break;
        case 0x3f: case 0x40: case 0x41: case 0x42:
            L(op - 0x3f + 1) = POP(); L(op - 0x3f) = POP(); pc++; break;
        case 0x4b: case 0x4c: case 0x4d: case 0x4e: L(op - 0x4b) = POP(); pc++; break;
        case 0x4f: case 0x53: case 0x55: {
            uint32_t v = POP(), i = POP();
            Handle* a = (Handle*)(uintptr_t)POP();
            if (!a) { throw_new(ee, "java/lang/NullPointerException"); goto thrown; }
            if (i >= array_length(a)) { throw_new(ee, "java/lang/ArrayIndexOutOfBoundsException"); goto thrown; }
            if (op == 0x55) ((uint16_t*)a->body)[i] = (uint16_t)v;
            else ((uint32_t*)a->body)[i] = v;
            pc++;
            break;
        }
        case 0x57: sp--; pc++; break;
        case 0x58: sp -= 2; pc++; break;
        case 0x59: sp[0] = sp[-1]; sp++; pc++; break;
        /* With v1 on top of v2 the stack becomes v1, v2, v1: the top word is copied beneath the
           second one. */
        case 0x5a: { uint32_t v1 = POP(), v2 = POP(); PUSH(v1); PUSH(v2); PUSH(v1); pc++; break; }
        case 0x5c: sp[0] = sp[-2]; sp[1] = sp[-1]; sp += 2; pc++; break;
        case 0x5f: { uint32_t v1 = POP(), v2 = POP(); PUSH(v1); PUSH(v2); pc++; break; }
        case 0x60: { int32_t b = POP(), a = POP(); PUSH((uint32_t)a + (uint32_t)b); pc++; break; }
        case 0x64: { int32_t b = POP(), a = POP(); PUSH((uint32_t)a - (uint32_t)b); pc++; break; }
        case 0x68: { int32_t b = POP(), a = POP(); PUSH((uint32_t)a * (uint32_t)b); pc++; break; }
        case 0x6c: case 0x70: {
            int32_t b = POP(), a = POP();
            if (b == 0) { throw_new(ee, "java/lang/ArithmeticException"); goto thrown; }
            /* The quotient of the smallest int and -1 does not fit, and the C division would be
               undefined. The result wraps to the dividend, with remainder 0. */
            if (a == INT32_MIN && b == -1) PUSH(op == 0x6c ? (uint32_t)a : 0);
            else PUSH(op == 0x6c ? a / b : a % b);
            pc++;
            break;
        }
        case 0x74: { uint32_t a = POP(); PUSH(0u - a); pc++; break; }
        case 0x78: { uint32_t b = POP(), a = POP(); PUSH(a << (b & 31)); pc++; break; }
        /* The signed type makes this shift copy the sign bit, while the next case fills with
           zeros: for -8 shifted by 1 they give -4 and 0x7FFFFFFC. The count is cut to its low 5
           bits. */
        case 0x7a: { uint32_t b = POP(); int32_t a = POP(); PUSH(a >> (b & 31)); pc++; break; }
        case 0x7c: { uint32_t b = POP(), a = POP(); PUSH(a >> (b & 31)); pc++; break; }
        case 0x7e: { uint32_t b = POP(), a = POP(); PUSH(a & b); pc++; break; }
        case 0x80: { uint32_t b = POP(), a = POP(); PUSH(a | b); pc++; break; }
        case 0x82: { uint32_t b = POP(), a = POP(); PUSH(a ^ b); pc++; break; }
        case 0x61: case 0x65: case 0x69: case 0x6d: case 0x71: case 0x7f: case 0x81: case 0x83: {
            /* The right operand is on top and is popped first. Unsigned arithmetic lets overflow
               wrap; division and remainder go back to signed types. */
            uint64_t b = POPL(), a = POPL();
            uint64_t v = 0;
            switch (op) {
            case 0x61: v = a + b; break;
            case 0x65: v = a - b; break;
            case 0x69: v = a * b; break;
            case 0x6d: case 0x71:
                if (b == 0) { throw_new(ee, "java/lang/ArithmeticException"); goto thrown; }
                if ((int64_t)a == INT64_MIN && (int64_t)b == -1) v = op == 0x6d ? a : 0;
                else v = op == 0x6d ? (uint64_t)((int64_t)a / (int64_t)b) : (uint64_t)((int64_t)a % (int64_t)b);
                break;
            case 0x7f: v = a & b; break;
            case 0x81: v = a | b; break;
            case 0x83: v = a ^ b; break;
            }
            PUSHL(v);
            pc++;
            break;
        }
        case 0x75: { uint64_t a = POPL(); PUSHL(0 - a); pc++; break; }
        case 0x79: case 0x7b: case 0x7d: {
            /* The count is a single word above the two-word value, and its low 6 bits are used. */
            uint32_t s = POP() & 63;
            uint64_t a = POPL();
            PUSHL(op == 0x79 ? a << s : op == 0x7b ? (uint64_t)((int64_t)a >> s) : a >> s);
            pc++;
            break;
        }
        case 0x84: L(pc[1]) += (int8_t)pc[2]; pc += 3; break;
        case 0x85: { int32_t a = POP(); PUSHL((int64_t)a); pc++; break; }
        case 0x88: { uint64_t a = POPL(); PUSH((uint32_t)a); pc++; break; }
        case 0x91: { int32_t a = POP(); PUSH((int8_t)a); pc++; break; }
        case 0x92: { int32_t a = POP(); PUSH((uint16_t)a); pc++; break; }
        case 0x93: { int32_t a = POP(); PUSH((int16_t)a); pc++; break; }
        case 0x94: {
            int64_t b = (int64_t)POPL(), a = (int64_t)POPL();
            PUSH(a < b ? -1 : a > b ? 1 : 0);
            pc++;
            break;
        }
        case 0x99: case 0x9a: case 0x9b: case 0x9c: case 0x9d: case 0x9e: {
            int32_t a = POP();
            int t = op == 0x99 ? a == 0 : op == 0x9a ? a != 0 : op == 0x9b ? a < 0 : op == 0x9c ? a >= 0 : op == 0x9d ? a > 0 : a <= 0;
            /* Offsets count from the opcode itself, not from the next instruction. A branch not
               taken skips the opcode and its two operand bytes. */
            pc += t ? S2(pc + 1) : 3;
            break;
        }
        case 0x9f: case 0xa0: case 0xa1: case 0xa2: case 0xa3: case 0xa4: case 0xa5: case 0xa6: {
            int32_t b = POP(), a = POP();
            int t = (op == 0x9f || op == 0xa5) ? a == b : (op == 0xa0 || op == 0xa6) ? a != b : op == 0xa1 ? a < b
                    : op == 0xa2 ? a >= b : op == 0xa3 ? a > b : a <= b;
            pc += t ? S2(pc + 1) : 3;
            break;
        }
        case 0xa7: pc += S2(pc + 1); break;
        case 0xc6: { uint32_t a = POP(); pc += a == 0 ? S2(pc + 1) : 3; break; }
        case 0xc7: { uint32_t a = POP(); pc += a != 0 ? S2(pc + 1) : 3; break; }
        case 0xac: case 0xb0: result->w[0] = POP(); goto done;
        case 0xad: result->w[1] = POP(); result->w[0] = POP(); goto done;
        case 0xb1: goto done;
        case 0xb2: case 0xb3: case 0xb4: case 0xb5: {
            const char *cls, *name, *desc;
            cp_member(c, U2(pc + 1), &cls, &name, &desc);
            /* Reading a static of java/lang/System answers the one print stream made by boot,
               whichever field is named. */
            if (op == 0xb2 && strcmp(cls, "java/lang/System") == 0) {
                PUSH((uintptr_t)system_out);
                pc += 3;
                break;
            }
            VmClass* fc = load_class(cls);
            FieldBlock* fb = find_field(fc, name);
            if (!fb) fatal("no field %s.%s", cls, name);
            int wide = slots_of(desc) == 2;
            if (op == 0xb2 || op == 0xb3) {
                /* A one-slot static lives in the field block's value word and a two-slot one in
                   the cell it points to; from here on both are handled as words at one address. */
                uint32_t* at = wide ? (uint32_t*)(uintptr_t)fb->value : &fb->value;
                if (op == 0xb2) { PUSH(at[0]); if (wide) PUSH(at[1]); }
                else { if (wide) at[1] = POP(); at[0] = POP(); }
            } else if (op == 0xb4) {
                Handle* o = (Handle*)(uintptr_t)POP();
                if (!o) { throw_new(ee, "java/lang/NullPointerException"); goto thrown; }
                uint32_t* at = (uint32_t*)((uint8_t*)o->body + fb->value);
                PUSH(at[0]);
                if (wide) PUSH(at[1]);
            } else {
                /* The value lies above the object reference, high word on top, so it has to be
                   popped before the object can be tested. */
                uint32_t hi = wide ? POP() : 0, lo = POP();
                Handle* o = (Handle*)(uintptr_t)POP();
                if (!o) { throw_new(ee, "java/lang/NullPointerException"); goto thrown; }
                uint32_t* at = (uint32_t*)((uint8_t*)o->body + fb->value);
                at[0] = lo;
                if (wide) at[1] = hi;
            }
            pc += 3;
            break;
        }
        case 0xb6: case 0xb7: case 0xb8: {
            const char *cls, *name, *desc;
            cp_member(c, U2(pc + 1), &cls, &name, &desc);
            uint32_t rslots = 0;
            int n = arg_slots(desc, &rslots) + (op == 0xb8 ? 0 : 1);
            /* Lowers the stack below receiver and arguments. The words stay in place above sp, and
               a points at them until the call has read them; the result then takes their position. */
            sp -= n;
            uint32_t* a = sp;
            if (op != 0xb8 && a[0] == 0) { throw_new(ee, "java/lang/NullPointerException"); goto thrown; }
            MethodBlock* target = NULL;
            if (op == 0xb6) {
                /* A virtual call starts at the class of the object, not at the one named in the
                   instruction, so an overriding method is found first. */
                VmClass* oc = class_of((Handle*)(uintptr_t)a[0]);
                target = find_method(oc, name, desc, 1);
                if (!target) {
                    VmClass* k = oc;
                    while (k && !k->builtin) k = k->super;
                    /* No byte-code method matched, so the nearest built-in superclass answers:
                       start on a program's own Thread subclass is looked up as java/lang/Thread. */
                    if (k) cls = k->body.name;
                }
            } else {
                VmClass* tc = find_class(cls);
                if (!tc || !tc->builtin) tc = load_class(cls);
                /* Opcode 0xb7 also searches the superclasses, while a static call is looked up in
                   the named class only. Built-in classes have no method blocks and leave target
                   NULL for native_call. */
                if (!tc->builtin) target = find_method(tc, name, desc, op == 0xb7);
            }
            Value r = {{0, 0}};
            f->optop = sp;
            if (target) {
                /* The exception of the called method is handled as if this instruction had thrown
                   it: pc has not moved yet, so handlers around the call apply. */
                if (invoke(ee, target, a, &r) == RUN_THREW) goto thrown;
            } else if (!native_call(ee, cls, name, desc, a, &r)) {
                fatal("method %s.%s%s is not supported", cls, name, desc);
            }
            if (rslots >= 1) PUSH(r.w[0]);
            if (rslots == 2) PUSH(r.w[1]);
            pc += 3;
            break;
        }
        case 0xbb: case 0xdd: {
            /* The first use of the constant can load the class and run its static initialiser,
               which is thus finished before the object exists. */
            VmClass* k = cp_class(c, U2(pc + 1));
            PUSH((uintptr_t)new_object(k));
            pc += 3;
            break;
        }
        case 0xbc: {
            int32_t n = POP();
            if (n < 0) { throw_new(ee, "java/lang/NegativeArraySizeException"); goto thrown; }
            /* The operand byte is the element type code; new_array derives the element size from
               it and keeps it in the mt word. */
            PUSH((uintptr_t)new_array(pc[1], (uint32_t)n, NULL));
            pc += 2;
            break;
        }
        case 0xbd: {
            int32_t n = POP();
            if (n < 0) { throw_new(ee, "java/lang/NegativeArraySizeException"); goto thrown; }
            PUSH((uintptr_t)new_array(2, (uint32_t)n, cp_class(c, U2(pc + 1))));
            pc += 3;
            break;
        }
        case 0xbe: {
            Handle* a = (Handle*)(uintptr_t)POP();
            if (!a) { throw_new(ee, "java/lang/NullPointerException"); goto thrown; }
            PUSH(array_length(a));
            pc++;
            break;
        }
        case 0xbf: {
            Handle* e = (Handle*)(uintptr_t)POP();
            /* Throwing null raises a NullPointerException in its place. */
            if (!e) e = throw_new(ee, "java/lang/NullPointerException");
            ee->exception = e;
            goto thrown;
        }
        case 0xc0: pc += 3; break;
        case 0xc2: case 0xc3: sp--; pc++; break;
        default:
            fatal("opcode 0x%02x in %s.%s is not supported", op, m->clazz->name, m->name);
        }
        continue;

    /* Reached with the exception in ee and pc still at the instruction that threw or called.
       Either a handler of this method takes over or the frame is left with RUN_THREW, and the
       caller arrives at its own thrown label. */
    thrown: {
            Handle* e = ee->exception;
            VmClass* ek = class_of(e);
            /* Reported once, in the frame that threw it. */
            static __thread Handle* reported;
            /* While the exception travels outwards each frame comes through here with the same
               object, and only the first one raises the event. At that moment all frames are still
               linked, so catch_address can see the whole chain. */
            if (reported != e) {
                reported = e;
                raise_event(EV_EXCEPTION, (uint32_t)(uintptr_t)pc, catch_address(ee, ek), (uint32_t)(uintptr_t)e, 0);
            }
            int h = find_handler(m, (uint32_t)(pc - m->code), ek);
            if (h < 0) { status = RUN_THREW; goto done; }
            /* A handler starts with nothing but the exception on its operand stack; whatever the
               interrupted code had pushed is dropped. */
            sp = stack;
            PUSH((uintptr_t)e);
            ee->exception = NULL;
            pc = m->code + h;
        }
    }
done:
    /* The frame leaves the chain before it is freed, so ee->current never points at released
       memory. */
    ee->current = f->prev;
    free(locals);
    free(stack);
    free(f);
    return status;
}

/* Call it only with an exception pending. The class name is printed with dots, so
   java/lang/Exception appears as java.lang.Exception. */
static void uncaught(ExecEnv* ee, const char* thread) {
    VmClass* k = class_of(ee->exception);
    char name[256];
    snprintf(name, sizeof name, "%s", k->body.name);
    for (char* p = name; *p; p++) if (*p == '/') *p = '.';
    fprintf(stderr, "Exception in thread \"%s\" %s\n", thread, name);
}

/* Body of a started thread. It takes vm_lock before touching any shared record, links itself, and
   announces its start and its end around the run method. The record is unlinked after the end
   event, so the debugger can still read it then. */
static void* thread_main(void* arg) {
    SysThread* s = arg;
    pthread_mutex_lock(&vm_lock);
    link_thread(s);
    raise_event(EV_THREAD_DELTA, 1, (uint32_t)(uintptr_t)s, 0, 0);
    Handle* self = s->thread;
    ThreadObject* t = self->body;
    MethodBlock* run = find_method(class_of(self), "run", "()V", 1);
    /* A plain Thread has no byte-code run method here, so it starts and ends without executing
       anything. */
    if (run) {
        Value r;
        uint32_t a[1] = {(uint32_t)(uintptr_t)self};
        /* run is entered from the VM's native code: a frame without a method
           lies below it, as in the classic VM. */
        JavaFrame entry;
        memset(&entry, 0, sizeof entry);
        t->ee->current = &entry;
        if (invoke(t->ee, run, a, &r) == RUN_THREW) uncaught(t->ee, "worker");
        t->ee->current = NULL;
    }
    raise_event(EV_THREAD_DELTA, 0, (uint32_t)(uintptr_t)s, 0, 0);
    unlink_thread(s);
    pthread_mutex_unlock(&vm_lock);
    return NULL;
}

/* Superclasses come before their subclasses, because builtin_class looks the superclass up by
   name. The objects at the end need their classes registered, and the group's name needs
   string_class. */
static void boot(void) {
    builtin_class("java/lang/Object", NULL, 0);
    string_class = builtin_class("java/lang/String", "java/lang/Object", 12);
    thread_class = builtin_class("java/lang/Thread", "java/lang/Object", sizeof(ThreadObject));
    group_class = builtin_class("java/lang/ThreadGroup", "java/lang/Object", 40);
    printstream_class = builtin_class("java/io/PrintStream", "java/lang/Object", 4);
    builtin_class("java/lang/System", "java/lang/Object", 0);
    throwable_class = builtin_class("java/lang/Throwable", "java/lang/Object", 8);
    builtin_class("java/lang/Exception", "java/lang/Throwable", 0);
    builtin_class("java/lang/RuntimeException", "java/lang/Exception", 0);
    builtin_class("java/lang/ArithmeticException", "java/lang/RuntimeException", 0);
    builtin_class("java/lang/NullPointerException", "java/lang/RuntimeException", 0);
    builtin_class("java/lang/ArrayIndexOutOfBoundsException", "java/lang/RuntimeException", 0);
    builtin_class("java/lang/NegativeArraySizeException", "java/lang/RuntimeException", 0);
    system_out = new_object(printstream_class);
    main_group = new_object(group_class);
    ((uint32_t*)main_group->body)[1] = (uint32_t)(uintptr_t)new_string("main");
}

/* Prepares the event record, sets up the built-in classes and the main thread, announces them, and
   then loads and runs the main class. Answers 2 for a missing class name, 1 after an uncaught
   exception and 0 otherwise. */
EXPORT int java_main(int argc, char** argv) {
    /* The page with the record's stub runs it. */
    long page = sysconf(_SC_PAGESIZE);
    /* Rounds down to the start of the page: with pages of 4096 bytes the low 12 bits are cleared,
       as mprotect wants an aligned address. */
    uintptr_t at = (uintptr_t)JVM_DEBUG_EVENT.stub & ~(uintptr_t)(page - 1);
    /* Making the stub's page executable must not include the page of kind and arguments, so the
       split made by the assembly is verified at run time. */
    if (((uintptr_t)&JVM_DEBUG_EVENT.kind & ~(uintptr_t)(page - 1)) == at) fatal("the event record lies on one page");
    if (mprotect((void*)at, (size_t)page, PROT_READ | PROT_WRITE | PROT_EXEC) != 0) fatal("cannot prepare the event record");

    int i = 1;
    /* Options end at the first argument without a dash. Unknown options are passed over, and
       -classpath takes the argument after it. */
    for (; i < argc && argv[i][0] == '-'; i++) {
        if ((strcmp(argv[i], "-classpath") == 0 || strcmp(argv[i], "-cp") == 0) && i + 1 < argc) {
            snprintf(class_path, sizeof class_path, "%s", argv[++i]);
        }
    }
    if (i >= argc) {
        fprintf(stderr, "usage: %s [-classpath DIR] CLASS [ARGS...]\n", argv[0]);
        return 2;
    }
    char main_name[512];
    snprintf(main_name, sizeof main_name, "%s", argv[i]);
    /* Classes are known by their slash form internally, which also serves as the path of the class
       file. */
    for (char* p = main_name; *p; p++) if (*p == '.') *p = '/';

    pthread_mutex_lock(&vm_lock);
    boot();
    Handle* main_thread = new_object(thread_class);
    /* This order matters: boot has created the thread class and the main group, and the record
       must be in the chain when the first event passes it on. */
    SysThread* sys = new_thread_record(main_thread, "main");
    link_thread(sys);

    /* The classes loaded so far, for the first event. */
    uint32_t count = 0;
    for (VmClass* c = classes; c; c = c->next) count++;
    Handle** handles = zalloc(count * sizeof(Handle*));
    uint32_t k = count;
    /* The list runs from newest to oldest, so filling from the end gives the debugger the classes
       in order of creation, java/lang/Object first. */
    for (VmClass* c = classes; c; c = c->next) handles[--k] = &c->handle;
    raise_event(EV_INIT, (uint32_t)(uintptr_t)&single_step_word, (uint32_t)(uintptr_t)handles, count,
                (uint32_t)(uintptr_t)thread_chain);

    /* Loaded after EV_INIT, so the main class and those it needs are reported one by one as class
       events. */
    VmClass* mc = load_class(main_name);
    MethodBlock* m = find_method(mc, "main", "([Ljava/lang/String;)V", 0);
    if (!m) fatal("class %s has no main method", main_name);
    int n = argc - i - 1;
    Handle* args = new_array(2, (uint32_t)n, string_class);
    /* The arguments after the class name become the String array, so argv[i + 1] is element 0. */
    for (int j = 0; j < n; j++) ((uint32_t*)args->body)[j] = (uint32_t)(uintptr_t)new_string(argv[i + 1 + j]);
    uint32_t a[1] = {(uint32_t)(uintptr_t)args};
    Value r;
    ThreadObject* t = main_thread->body;
    int status = invoke(t->ee, m, a, &r);
    if (status == RUN_THREW) uncaught(t->ee, "main");
    pthread_mutex_unlock(&vm_lock);
    return status == RUN_THREW ? 1 : 0;
}
