// Class files and dependency files are written by the plain file's write
// (a temporary file renamed into place): under each injected fault the old
// file stays whole and the write raises an IOError, or the new file is whole.
#include <gtest/gtest.h>

#include "compiler/storage/plain/PlainFile.h"
#include "compiler/util/Errors.h"
#include "platform/testing/SaveFaults.h"
#include "platform/testing/TempDir.h"

using namespace compiler;
using namespace platform::testing;

TEST(SaveFaults, PlainFileWrite) {
    platform::testfiles::TempDir tmp{"tw_plain_fault"};
    Zone zone;
    Zone* previous = Zone::setCurrent(&zone);
    SaveUnderTest t;
    t.target = tmp / "Main.class";
    t.oldBytes = std::string("\xCA\xFE\xBA\xBE old class", 14);
    t.newBytes = std::string("\xCA\xFE\xBA\xBE a new and longer class", 27);
    t.buffered = true;   // a short fwrite is an error
    t.flushes = false;   // class files are not flushed one by one
    t.reset = [] {};
    t.save = [&](std::string& error) {
        try {
            PlainFile* f = make<PlainFile>(t.target.string());
            ByteArray bytes(t.newBytes.begin(), t.newBytes.end());
            f->write(bytes, 0, static_cast<int32_t>(bytes.size()));
            return true;
        } catch (const IOError& e) {
            error = e.what();
            return false;
        }
    };
    CheckSaveUnderFaults(t);
    Zone::setCurrent(previous);
}
