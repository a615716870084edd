// One round trip per generated interface, both ways, on the real VM: what one
// side's generated half sends is what the other side's generated half receives.
#include <gtest/gtest.h>

#include <cstring>

#include "BridgeDoubles.h"
#include "ide/bridge/Dispatch.h"
#include "ide/bridge/Jni.h"
#include "ide/bridge/JniVM.h"
#include "TestVm.h"
#include "ide/bridge/Portal.h"
#include "platform/Dispatcher.h"
#include "ui/Application.h"

namespace bridge {
namespace {


std::vector<std::string> TakeJavaLog() {
    JniScope s(TestVM());
    jclass cls = JniFindClass(s.env(), "gendoubles/Log");
    s.Check();
    jmethodID take = JniGetStaticMethodID(s.env(), cls, "take", "()Ljava/lang/String;");
    s.Check();
    auto text = static_cast<jstring>(s->CallStaticObjectMethod(cls, take));
    s.Check();
    std::string all = JniGetUtf8(s.env(), text);
    std::vector<std::string> out;
    for (std::size_t start = 0, end; (end = all.find('\n', start)) != std::string::npos; start = end + 1)
        out.push_back(all.substr(start, end - start));
    return out;
}

class RoundTrip : public testing::TestWithParam<doubles::DoubleCase> {};

TEST_P(RoundTrip, IdeCallsJava) {
    const doubles::DoubleCase& c = GetParam();
    ComPtr<IInterface> proxy;
    std::string cls = c.javaDouble;
    TestVM()->CreateObject(std::u16string(cls.begin(), cls.end()), c.iid, proxy, 0);
    ASSERT_TRUE(proxy);
    TakeJavaLog();
    std::vector<std::string> results;
    c.callAll(proxy.Get(), results);  // from the main thread: carried by a pooled thread
    EXPECT_EQ(TakeJavaLog(), c.received);
    EXPECT_EQ(results, c.results);
}

TEST_P(RoundTrip, JavaCallsIde) {
    const doubles::DoubleCase& c = GetParam();
    std::vector<std::string> received;
    ComPtr<IInterface> recorder = c.makeRecorder(&received);
    TakeJavaLog();
    {
        // The IDE object as Java receives it: popped from a stack as an X_ComProxy.
        ComPtr<IJavaCallStack> stack = TestVM()->Portal()->GetStack();
        stack->PushInterface(recorder.Get(), c.iid);
        jobject proxy = stack->PopObject();
        JniScope s(TestVM());
        jclass caller = JniFindClass(s.env(), c.javaCaller);
        s.Check();
        jmethodID callAll = JniGetStaticMethodID(s.env(), caller, "callAll", "(Ljava/lang/Object;)V");
        s.Check();
        jvalue arg;
        arg.l = proxy;
        s->CallStaticVoidMethodA(caller, callAll, &arg);
        s.Check();
        TestVM()->Portal()->ReleaseStack(stack.Get());
    }
    EXPECT_EQ(received, c.received);
    EXPECT_EQ(TakeJavaLog(), c.results);
}

INSTANTIATE_TEST_SUITE_P(Bridges, RoundTrip, testing::ValuesIn(doubles::AllDoubleCases()),
                         [](const testing::TestParamInfo<doubles::DoubleCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace bridge
