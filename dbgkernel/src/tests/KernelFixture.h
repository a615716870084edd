// A started session with the recording IDE and one fake process, given back
// and checked for leftover kernel objects at the end of each test.
#pragma once

#include "IDbk.h"
#include "IdeDouble.h"
#include "KernelFakes.h"
#include "TraceFixture.h"

namespace dbktest {

class KernelFixture : public TraceDir {
protected:
    void SetUp() override {
        TraceDir::SetUp();
        s = new dbk::IDbk;
        s->start(&ide.session);
        p = new FakeProc(s, 1, &ide.proc);
    }
    void TearDown() override {
        p->DbkRelease();
        dbk::DbkRc rc;
        s->destruct(&rc);
        s->Release();
        EXPECT_EQ(ide.proc.refs, 1u);
        EXPECT_EQ(ide.linkUnit.refs, 1u);
        EXPECT_EQ(dbk::dbkLiveObjects().load(), 0);
        TraceDir::TearDown();
    }
    IdeDouble ide;
    dbk::IDbk* s = nullptr;
    FakeProc* p = nullptr;
};

}  // namespace dbktest
