/* The invocation interface of the compiler VM (libjnitwmake.so), in C so that
 * no C++ exception or object crosses between the IDE and the library.
 *
 * The process may host the real Java VM too (libjvm.so exports
 * JNI_CreateJavaVM), so the library exports invocation functions of its own
 * names instead of the JNI ones: the IDE loads it by absolute path with
 * RTLD_LOCAL and looks these up by handle. Like the JNI invocation API there is
 * one VM per process.
 *
 * Calls carry the bytes of a call stack in the wire forms of ide/bridge: the
 * caller's pushed arguments in, the callee's results (or a failed call: tag 7
 * and a string) out through a sink. IDE objects arrive as tag-4 items; the VM
 * turns each into a lasting reference through `adopt` and calls it through
 * `invoke` until it gives it back with `release`. */
#ifndef TW_COMPILER_VM_H
#define TW_COMPILER_VM_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define TW_COMPILER_VM_VERSION_1 0x00010001
#define TW_VM_OK 0          /* JNI_OK */
#define TW_VM_ERR (-1)      /* JNI_ERR: the call did not run; the sink got the text */
#define TW_VM_EVERSION (-3) /* JNI_EVERSION */
#define TW_VM_EEXIST (-5)   /* JNI_EEXIST */
#define TW_VM_EINVAL (-6)   /* JNI_EINVAL */

/* Receives the result bytes of a call (or the failure text when it answers TW_VM_ERR). */
typedef void (*TwBytesSink)(void* sinkContext, const uint8_t* data, int32_t length);

/* The IDE's half: how the VM reaches IDE objects. */
typedef struct TwIdeCallbacks {
    void* context;
    /* A lasting reference to the IDE object of a tag-4 item (interface iid,
     * handle); 0 when the handle names no live object of that interface. */
    uint32_t (*adopt)(void* context, const uint8_t iid[16], uint32_t handle);
    /* Runs method `method` of the adopted object on the stack bytes; its
     * results (or a failed call) go to the sink. TW_VM_ERR: not run, the sink
     * got the reason. */
    int32_t (*invoke)(void* context, uint32_t ref, int32_t method, const uint8_t* stack, int32_t length,
                      void* sinkContext, TwBytesSink sink);
    void (*release)(void* context, uint32_t ref);
} TwIdeCallbacks;

typedef struct TwCompilerVMInitArgs {
    int32_t version;             /* TW_COMPILER_VM_VERSION_1 */
    int32_t nOptions;            /* "-Dname=value" options, and "-Xtracelog:<file>", which
                                  * sends the trace lines and the failures the VM writes
                                  * to that file instead of the standard streams; others
                                  * are ignored */
    const char* const* options;
    const TwIdeCallbacks* ide;   /* kept for the life of the VM */
} TwCompilerVMInitArgs;

typedef struct TwCompilerVM TwCompilerVM;

typedef struct TwCompilerVMFunctions {
    /* An object of the class (slashes or dots), wrapped in its dispatcher; 0
     * when no such class exists (the sink, when given, gets the reason). */
    uint32_t (*CreateObject)(TwCompilerVM* vm, const char* className, void* sinkContext, TwBytesSink sink);
    /* Runs method `method` of the object on the stack bytes. TW_VM_OK: the
     * sink got the result stack. TW_VM_ERR: the arguments could not be taken
     * (the pending exception of the call); the sink got its text. */
    int32_t (*Invoke)(TwCompilerVM* vm, uint32_t object, int32_t method, const uint8_t* stack, int32_t length,
                      void* sinkContext, TwBytesSink sink);
    /* The method's number, 0 when it has none. */
    int32_t (*IdOfName)(TwCompilerVM* vm, uint32_t object, const char* name);
    void (*ReleaseObject)(TwCompilerVM* vm, uint32_t object);
    /* Drops every object; the process may then create a VM again. */
    int32_t (*DestroyVM)(TwCompilerVM* vm);
} TwCompilerVMFunctions;

struct TwCompilerVM {
    const TwCompilerVMFunctions* functions;
};

/* The names the IDE looks up in the library. */
#define TW_CREATE_COMPILER_VM "JNI_CreateCompilerVM"
#define TW_GET_CREATED_COMPILER_VMS "JNI_GetCreatedCompilerVMs"

typedef int32_t (*TwCreateCompilerVMFn)(TwCompilerVM** vm, const TwCompilerVMInitArgs* args);
typedef int32_t (*TwGetCreatedCompilerVMsFn)(TwCompilerVM** vms, int32_t capacity, int32_t* count);

#ifdef __cplusplus
}
#endif

#endif
