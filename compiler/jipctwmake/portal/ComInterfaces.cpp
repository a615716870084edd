/*
 * Turns each C++ call on a storage, log or environment into a numbered call on the IDE's object. A
 * method opens a Call, pushes its arguments, invokes the number and pops the answer from the same
 * stack. The numbers start at 1 in each interface and follow the declaration order in the header,
 * so reordering or inserting a method means renumbering here and on the IDE's side.
 */
#include "compiler/jipctwmake/portal/ComInterfaces.h"

#include <vector>

namespace jipctwmake::portal {

std::string ComStorage_ComProxy::asString() {
    Call c(*this);
    c.invoke(1);
    return c->popString();
}

int32_t ComStorage_ComProxy::modDate() {
    Call c(*this);
    c.invoke(2);
    return c->popInt();
}

std::string ComStorage_ComProxy::getName() {
    Call c(*this);
    c.invoke(3);
    return c->popString();
}

std::string ComStorage_ComProxy::getPath() {
    Call c(*this);
    c.invoke(4);
    return c->popString();
}

int32_t ComStorage_ComProxy::getAvailable() {
    Call c(*this);
    c.invoke(5);
    return c->popInt();
}

int32_t ComStorage_ComProxy::read(uint8_t* buffer, int32_t length) {
    Call c(*this);
    // Only the wanted length is sent; the buffer is filled from the answer.
    c->pushInt(length);
    c.invoke(6);
    // The block precedes the count in the answer, so it must be popped first. The count may be
    // below length, and then only that many bytes are content.
    c->popBytesInto(buffer, length);
    return c->popInt();
}

void ComStorage_ComProxy::write(const uint8_t* buffer, int32_t size, int32_t length, int32_t offset) {
    Call c(*this);
    // The order sent differs from the parameter order: length, the whole buffer, then offset. A
    // 10-byte buffer with length 8 and offset 2 goes out as 8, the 10 bytes, 2.
    c->pushInt(length);
    c->pushBytes(buffer, size);
    c->pushInt(offset);
    c.invoke(7);
}

void ComStorage_ComProxy::close() {
    Call c(*this);
    c.invoke(8);
}

void ComLog_ComProxy::print(const std::string& text) {
    Call c(*this);
    c->pushString(text);
    c.invoke(1);
}

void ComLog_ComProxy::println(const std::string& text) {
    Call c(*this);
    c->pushString(text);
    c.invoke(2);
}

namespace {
// Errors and warnings share this argument layout and differ only in the method number, 3 or 4.
void PushMessage(javaport::JavaCallStack* s, const std::string& file, int32_t line, int32_t column, int32_t number,
                 const std::string& message, const std::string& help) {
    s->pushString(file);
    s->pushInt(line);
    s->pushInt(column);
    s->pushInt(number);
    s->pushString(message);
    s->pushString(help);
}
}  // namespace

void ComLog_ComProxy::printError(const std::string& file, int32_t line, int32_t column, int32_t number,
                                 const std::string& message, const std::string& help) {
    Call c(*this);
    PushMessage(c.operator->(), file, line, column, number, message, help);
    c.invoke(3);
}

void ComLog_ComProxy::printWarning(const std::string& file, int32_t line, int32_t column, int32_t number,
                                   const std::string& message, const std::string& help) {
    Call c(*this);
    PushMessage(c.operator->(), file, line, column, number, message, help);
    c.invoke(4);
}

std::shared_ptr<ComStorage> ComIdeEnv_ComProxy::sourceOf(const std::string& name) {
    Call c(*this);
    c->pushString(name);
    c.invoke(1);
    // The answer is an object reference, wrapped here in a proxy so that the storage's own methods
    // call the IDE in turn.
    return javaport::AdoptIdeObject<ComStorage_ComProxy>(c->popObject());
}

bool ComIdeEnv_ComProxy::authorizeCompile(const std::string& path, const std::string& reason) {
    Call c(*this);
    c->pushString(path);
    c->pushString(reason);
    c.invoke(2);
    // Any nonzero answer allows the compile; zero is how the IDE cancels a running make.
    return c->popInt() != 0;
}

bool ComIdeEnv_ComProxy::authorizeParsing(const std::string& path) {
    Call c(*this);
    c->pushString(path);
    c.invoke(3);
    return c->popInt() != 0;
}

void ComIdeEnv_ComProxy::notifyClassUpToDate(const std::string& name) {
    Call c(*this);
    c->pushString(name);
    c.invoke(4);
}

}  // namespace jipctwmake::portal
