// The agent's value commands: locals of a frame by slot and signature from
// the method's local variable table, fields, static fields, array regions and
// strings, read and set through JVMTI and JNI while a thread is stopped.
//
// Everything the kernel names crosses the wire as a 32-bit handle from a
// validated table, never as a pointer (the VM is 64-bit): frames and object
// values are handed out per stop and forgotten at RESUME; fields are named
// by the ids of the agent's field tables (AgentTables.h). Every handle, index, slot and length the
// kernel sends is checked; a bad one answers a JVMDI code, never a crash.
#pragma once

#include <jni.h>
#include <jvmti.h>

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "AgentTables.h"
#include "JvmdiValues.h"
#include "stream/JsStream.h"

namespace vmprobe {

class AgentValues {
public:
    // What the agent object gives the value commands.
    class Host {
    public:
        virtual ~Host() = default;
        virtual jvmtiEnv* jvmti() = 0;
        virtual JNIEnv* jni() = 0;
        // Resets the stream and announces it in the mailbox.
        virtual jvmdbk::JsStreamWriter& resetStream() = 0;
        // The class of a class reference of the agent's table; null when unknown.
        virtual jclass classOf(uint32_t classRef) = 0;
        // The agent's reference of a class, 0 when it is not in the table.
        virtual uint32_t classRefOf(jclass cls) = 0;
        // The method of a method id, null when unknown.
        virtual jmethodID methodOf(uint32_t methodId) = 0;
        // The thread of an OS thread id, null when unknown.
        virtual jthread threadOf(uint32_t osTid) = 0;
        // The agent's field and local-variable tables (AgentTables.h): the
        // VM's code; the table in `out` on success.
        virtual int fieldsOf(uint32_t classRef, jclass cls, const std::vector<AgentVar>** out) = 0;
        virtual int localsOf(uint32_t methodId, jmethodID m, const std::vector<AgentVar>** out) = 0;
    };

    explicit AgentValues(Host& host) : host_(host) {}

    // Serves commands 8-12 and 14-17; false for any other kind.
    bool execute(uint32_t cmd, uint8_t* record);
    // The handle of a frame of a stopped thread (GET_FRAMES), valid until RESUME.
    uint32_t frameHandle(jthread thread, int depth, jmethodID method);
    // RESUME: frame and object handles are forgotten, their references deleted.
    void resume();

    // How many object values are handed out in this stop.
    size_t objectCount() const { return objects_.size(); }

private:
    struct Frame {
        jthread thread;
        int depth;
        jmethodID method;
    };

    int getLocals(const uint8_t* r, uint32_t* count);
    int getFields(const uint8_t* r, uint32_t* count, bool staticsOnly);
    int getArrayLength(uint32_t array, uint32_t* length);
    int getArrayElements(const uint8_t* r, uint32_t* count);
    int getStringValue(uint32_t string);
    int setLocal(const uint8_t* r);
    int setField(const uint8_t* r);
    int setArrayElement(const uint8_t* r);

    // Checks of what the kernel sent: class, method of that class, frame of
    // that method (its current location), object of a kind.
    int checkMethod(uint32_t classRef, uint32_t methodId, jclass* cls, jmethodID* m);
    int checkFrame(uint32_t frame, jmethodID m, Frame* f, int64_t* location);
    jobject objectOf(uint32_t handle);
    int checkArray(uint32_t handle, char elementKey, jarray* array, jsize* length);

    // The handle of an object value (0 for null); the same object keeps its
    // handle within a stop.
    uint32_t objectHandle(jobject o);
    // The agent's class reference of an object's runtime class, 0 when unknown.
    uint32_t runtimeClass(jobject o);

    Host& host_;
    std::unordered_map<uint32_t, Frame> frames_;
    uint32_t nextFrame_ = 1;
    std::unordered_map<uint32_t, jobject> objects_;  // global references
    uint32_t nextObject_ = 1;
};

// The signature key: the first character of a signature reduced to one of
// Z B C S I J F D L [, or 0 for anything else.
char signatureKey(const std::string& sig);

}  // namespace vmprobe
