// Our loopback debug server for the tests of the remote objects: started as a
// process of its own (the Java debug agent given when Java programs run), its
// port read from its first line, and what it printed afterwards (the output
// of the programs it debugs, which inherit its stdout) read at its end.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <platform/Process.h>

#include "IDbk.h"
#include "IdeDouble.h"

namespace dbktest {

class RemoteServer {
public:
    // Starts the server and connects a session of ours to it.
    bool start(bool java) {
        platform::ProcessOptions o;
        o.program = DBK_REMOTE_TESTSRV;
#ifdef TW_AGENT_PATH
        if (java) o.arguments = {"0", TW_AGENT_PATH};
#else
        if (java) return false;
#endif
        o.stdoutMode = platform::StreamMode::Pipe;
        std::string err;
        server = platform::Process::Start(o, err);
        if (!server) return false;
        std::string line;
        char c;
        while (line.find('\n') == std::string::npos &&
               server->Read(platform::ProcessStream::Stdout, &c, 1, 10000) == 1)
            line += c;
        if (line.rfind("port ", 0) != 0) return false;
        const std::string spec = "127.0.0.1:" + line.substr(5, line.size() - 6);
        s = new dbk::IDbk;
        s->start(&ide.session);
        dbk::DbkRc rc;
        s->connectToHost(spec.c_str(), "ide", &host, &rc);
        return rc.isOk();
    }
    // Ends the session; the server, told goodbye, ends by itself. Answers
    // what it printed after its port line.
    std::string finish() {
        if (s) {
            dbk::DbkRc rc;
            s->destruct(&rc);
            s->Release();
            s = nullptr;
        }
        if (!server) return "";
        auto st = server->Wait(15000);
        std::string out;
        char buf[512];
        for (int i = 0; i < 100; ++i) {
            const auto n = server->Read(platform::ProcessStream::Stdout, buf, sizeof buf, 200);
            if (n <= 0) break;
            out.append(buf, size_t(n));
        }
        if (!st) {
            server->Terminate(9);
            server->Wait(5000);
        }
        EXPECT_TRUE(st);
        if (st) EXPECT_EQ(st->Code(), 0);
        server.reset();
        return out;
    }
    // Serves the session's messages until the log has an entry starting with text.
    bool waitFor(const std::string& text, int rounds = 1000) {
        for (int i = 0; i < rounds && !ide.log.count(text); ++i) {
            uint32_t made = 0;
            s->waitForNextCallback(20, &made);
        }
        return ide.log.count(text) != 0;
    }
    dbk::IDbkProc* create(const std::string& exe, const char* args, const char* env = nullptr) {
        dbk::DbkProcId_t id = 0;
        dbk::DbkRc rc;
        s->createProcess(&id, &ide.proc, host, exe.c_str(), args, env, nullptr, &rc);
        EXPECT_TRUE(rc.isOk() || rc.isPending()) << rc.code();
        dbk::IDbkProc* p = nullptr;
        s->getProc(id, &p, &rc);
        return p;
    }
    // The process's first thread, with a reference for the caller.
    dbk::IDbkThread* firstThread(dbk::IDbkProc* p) {
        dbk::DbkThreadId_t tids[8] = {};
        uint32_t n = 0;
        dbk::DbkRc rc;
        p->getThreadIds(tids, 8, &n, &rc);
        dbk::IDbkThread* t = nullptr;
        if (n) p->getThread(tids[0], &t);
        return t;
    }
    ~RemoteServer() {
        if (s || server) finish();
    }

    std::unique_ptr<platform::Process> server;
    IdeDouble ide;
    dbk::IDbk* s = nullptr;
    dbk::DbkHostId_t host = 0;
};

}  // namespace dbktest
