// The call stack's bytes and pops, without a VM.
#include <gtest/gtest.h>

#include <cstring>

#include "ide/bridge/CallStack.h"
#include "ide/bridge/Handles.h"

namespace bridge {
namespace {

// Lets the expected rows be written as plain numbers and character codes.
std::vector<uint8_t> B(std::initializer_list<int> v) {
    std::vector<uint8_t> out;
    for (int b : v) out.push_back(static_cast<uint8_t>(b));
    return out;
}

struct Counted : platform::ComObject<IInterface> {};

// Pins the byte layout that the Java side reads and writes too. An item starts with its tag, and
// numbers are little-endian. String lengths count bytes, not characters: "ab" as UTF-16 has length
// 4. An interface item has 21 bytes (tag, 16-byte identifier, 4-byte handle) and an object item
// has 9. A null 8-bit string is stored like an empty one, while a byte length of -1 is kept as it
// is.
TEST(CallStack, GoldenBytesOfTheFormat) {
    struct Case {
        const char* what;
        std::function<void(IJavaCallStack&)> push;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        {"wide \"ab\"", [](IJavaCallStack& s) { s.PushWideString(u"ab"); }, B({2, 6, 4, 0, 0, 0, 0x61, 0, 0x62, 0})},
        {"empty 8-bit", [](IJavaCallStack& s) { s.PushString(""); }, B({3, 6, 0, 0, 0, 0})},
        {"null 8-bit", [](IJavaCallStack& s) { s.PushString(nullptr); }, B({3, 6, 0, 0, 0, 0})},
        {"empty wide", [](IJavaCallStack& s) { s.PushWideString(u""); }, B({2, 6, 0, 0, 0, 0})},
        {"setParameter", [](IJavaCallStack& s) { s.PushString("RESET"); s.PushString("1"); },
         B({3, 6, 5, 0, 0, 0, 0x52, 0x45, 0x53, 0x45, 0x54, 3, 6, 1, 0, 0, 0, 0x31})},
        {"failed \"x\"", [](IJavaCallStack& s) { s.PushInt(9); s.CallFailed(); s.PushWideString(u"x"); },
         B({7, 2, 6, 2, 0, 0, 0, 0x78, 0})},
        {"int -2", [](IJavaCallStack& s) { s.PushInt(-2); }, B({0, 0xFE, 0xFF, 0xFF, 0xFF})},
        {"double 1.0", [](IJavaCallStack& s) { s.PushDouble(1.0); }, B({1, 0, 0, 0, 0, 0, 0, 0xF0, 0x3F})},
        {"bytes", [](IJavaCallStack& s) { uint8_t b[] = {9, 8}; s.PushBytes(b, 2); }, B({6, 2, 0, 0, 0, 9, 8})},
        {"bytes -1", [](IJavaCallStack& s) { s.PushBytes(nullptr, -1); }, B({6, 0xFF, 0xFF, 0xFF, 0xFF})},
        {"null interface", [](IJavaCallStack& s) { s.PushInterface(nullptr, IJavaCallStack::IID); },
         B({4, 0xFD, 0xFB, 0x4D, 0xED, 0x96, 0x84, 0xD2, 0x11, 0xAE, 0x89, 0x00, 0xC0, 0x4F, 0xB1, 0x76, 0x09, 0, 0, 0, 0})},
        {"null object", [](IJavaCallStack& s) { s.PushObject(nullptr, nullptr); }, B({5, 0, 0, 0, 0, 0, 0, 0, 0})},
    };
    for (const Case& c : cases) {
        // A new stack for each row, so the bytes come from that row's pushes alone.
        auto s = TJavaCallStack::Create(nullptr);
        c.push(*s);
        EXPECT_EQ(s->Bytes(), c.bytes) << c.what;
    }
}

// Items come out in the order they went in, unlike on an ordinary stack: pushes append at the
// write position and pops advance a separate read position.
TEST(CallStack, PopsReadWhatWasPushed) {
    auto s = TJavaCallStack::Create(nullptr);
    s->PushInt(42);
    s->PushDouble(2.5);
    // The last character lies outside the 16-bit range, so it takes two UTF-16 units here and four
    // UTF-8 bytes in the pop below.
    s->PushWideString(u"h\u00e9\U0001F600");
    s->PushString("gr\xc3\xbc\xc3\x9f");  // UTF-8 is the 8-bit code page here
    s->PushWideString(u"");
    s->PushString("");
    uint8_t bytes[] = {1, 2, 3};
    s->PushBytes(bytes, 3);
    s->PushInterface(nullptr, IJavaCallStack::IID);
    s->PushObject(nullptr, nullptr);
    s->PushObject(nullptr, nullptr);
    EXPECT_EQ(s->PopInt(), 42);
    EXPECT_EQ(s->PopDouble(), 2.5);
    EXPECT_STREQ(s->PopString(), "h\xc3\xa9\xf0\x9f\x98\x80");  // wide pops as 8-bit, nothing lost
    EXPECT_EQ(s->PopWideString(), u"gr\u00fc\u00df");          // and the other way round
    EXPECT_EQ(s->PopWideString(), u"");
    EXPECT_STREQ(s->PopString(), "");
    // Peeking leaves the read position alone, so the pop that follows still finds the whole item.
    EXPECT_EQ(s->PeekBytesLength(), 3);
    uint8_t into[3] = {};
    s->PopBytes(into, 3);  // capacity equal to the length
    EXPECT_EQ(0, std::memcmp(into, bytes, 3));
    ComPtr<IInterface> none;
    s->PopInterface(IJavaCallStack::IID, none);
    EXPECT_FALSE(none);
    s->PopInterface(IJavaCallStack::IID, none);  // a null Java object pops as no interface
    EXPECT_FALSE(none);
    EXPECT_EQ(s->PopObject(), nullptr);
    EXPECT_FALSE(s->IsCallFailed());  // at the end: false without reading
    // Equal positions show that each pop consumed exactly its own item.
    EXPECT_EQ(s->ReadPosition(), s->WritePosition());
}

TEST(CallStack, FailuresNameTheirCause) {
    // Runs one failing pop on a fresh stack and checks both the exact text and that the read
    // position did not move. A refused item thus stays readable by a pop of the right type.
    auto expectError = [](std::function<void(IJavaCallStack&)> setup, std::function<void(IJavaCallStack&)> pop,
                          const char* text) {
        auto s = TJavaCallStack::Create(nullptr);
        setup(*s);
        int32_t before = s->ReadPosition();
        try {
            pop(*s);
            ADD_FAILURE() << "no failure, expected " << text;
        } catch (const BridgeError& e) {
            EXPECT_STREQ(e.what(), text);
        }
        EXPECT_EQ(s->ReadPosition(), before) << text;
    };
    auto pushInt = [](IJavaCallStack& s) { s.PushInt(1); };
    // The wording differs by pop: PopDouble and PeekBytesLength have the prefix, the string and
    // object pops do not. The comparison is exact, so the difference has to be kept.
    expectError(pushInt, [](IJavaCallStack& s) { s.PopDouble(); }, "JavaPort: interface parameter mismatch");
    expectError(pushInt, [](IJavaCallStack& s) { s.PopString(); }, "interface parameter mismatch");
    expectError(pushInt, [](IJavaCallStack& s) { s.PopWideString(); }, "interface parameter mismatch");
    expectError(pushInt, [](IJavaCallStack& s) { s.PopObject(); }, "interface parameter mismatch");
    expectError(pushInt, [](IJavaCallStack& s) { s.PeekBytesLength(); }, "JavaPort: interface parameter mismatch");
    expectError([](IJavaCallStack& s) { s.PushBytes("abc", 3); },
                [](IJavaCallStack& s) { char b[2]; s.PopBytes(b, 2); }, "JavaPort: byte transfer buffer overrun");
    // The identifier is compared even when the interface is null.
    expectError([](IJavaCallStack& s) { s.PushInterface(nullptr, IJavaCallStack::IID); },
                [](IJavaCallStack& s) { ComPtr<IInterface> p; s.PopInterface(IComDispatch::IID, p); },
                "JavaPort: GUID mismatch");
    expectError([](IJavaCallStack&) {}, [](IJavaCallStack& s) { s.PopInt(); }, "Stream read error");
}

TEST(CallStack, InterfaceWordsAreValidatedHandles) {
    auto obj = platform::MakeComObject<Counted>();
    auto s = TJavaCallStack::Create(nullptr);
    s->PushInterface(obj.Get(), IInterface::IID);
    // One reference is the test's and one belongs to the pushed item.
    EXPECT_EQ(obj->RefCount(), 2u);  // the stack holds one
    uint32_t word;
    // The handle word follows the tag and the 16-byte identifier, at offset 1 + 16 = 17.
    std::memcpy(&word, s->Bytes().data() + 17, 4);
    EXPECT_NE(word, 0u);
    // The word must be a handle from the table and not the low half of the object's address.
    EXPECT_NE(static_cast<uint64_t>(word), reinterpret_cast<uintptr_t>(obj.Get()) & 0xFFFFFFFF);
    ComPtr<IInterface> back;
    s->PopInterface(IInterface::IID, back);
    EXPECT_EQ(back.Get(), static_cast<IInterface*>(obj.Get()));
    // Dropped here so that the count checked at the end covers only the test's and the stack's
    // references.
    back.Reset();

    // A forged word, a stale word and a word of another table are refused, never followed.
    auto stale = TJavaCallStack::Create(nullptr);
    stale->PushInterface(obj.Get(), IInterface::IID);
    uint32_t staleWord;
    std::memcpy(&staleWord, stale->Bytes().data() + 17, 4);
    // Clearing removes the item's handle from the table, so the word copied just before is now
    // stale.
    stale->Clear();
    // A live handle, but of a stack and not of an interface. It must be refused for its table, not
    // for its age.
    uint32_t stackWord = s->Handle();
    for (uint32_t w : {word + 1, staleWord, stackWord, 0x12345678u}) {
        auto t = TJavaCallStack::Create(nullptr);
        // Builds an interface item by hand with a correct tag and identifier, so that the handle
        // word is the only thing left to refuse. WriteRaw puts it on the stack without going
        // through PushInterface.
        uint8_t item[21] = {4};
        std::memcpy(item + 1, &IInterface::IID, 16);
        std::memcpy(item + 17, &w, 4);
        t->WriteRaw(item, sizeof item);
        ComPtr<IInterface> p;
        EXPECT_THROW(t->PopInterface(IInterface::IID, p), BridgeError) << std::hex << w;
        EXPECT_FALSE(p);
    }
    s->Clear();
    EXPECT_EQ(obj->RefCount(), 1u);  // Clear dropped the stack's reference
    // Visit returns false without running its callback when the handle does not resolve.
    EXPECT_FALSE(InterfaceHandles().Visit(word, [](void*) {}));  // the handle died with the item
}

TEST(CallStack, HandleTablesRefuseForeignAndStaleHandles) {
    HandleTable a(5), b(6);
    int x = 0, y = 0;
    uint32_t ha = a.Add(&x);
    EXPECT_TRUE(a.Visit(ha, [&](void* v) { EXPECT_EQ(v, &x); }));
    EXPECT_FALSE(b.Visit(ha, [](void*) {}));  // another table's handle
    EXPECT_EQ(a.Remove(ha), &x);
    EXPECT_FALSE(a.Visit(ha, [](void*) {}));  // stale
    uint32_t ha2 = a.Add(&y);                   // the slot is reused with a new generation
    EXPECT_NE(ha2, ha);
    // The old handle must not reach &y, although its slot is in use again. The Remove below must
    // likewise leave the new entry alone.
    EXPECT_FALSE(a.Visit(ha, [](void*) {}));
    EXPECT_EQ(a.Remove(ha), nullptr);
    EXPECT_FALSE(a.Visit(0, [](void*) {}));
}

TEST(CallStack, CallFailedLeavesOnlyTheTag) {
    auto obj = platform::MakeComObject<Counted>();
    auto s = TJavaCallStack::Create(nullptr);
    s->PushInterface(obj.Get(), IInterface::IID);
    s->PushInt(5);
    s->CallFailed();
    // Discarding the items also releases the interface that was pushed, not just its bytes.
    EXPECT_EQ(obj->RefCount(), 1u);
    EXPECT_EQ(s->Bytes(), B({7}));
    EXPECT_TRUE(s->IsCallFailed());
    // The first check consumed the tag, and at the end of the data the answer is false.
    EXPECT_FALSE(s->IsCallFailed());
}

TEST(CallStack, StackHandlesFollowTheStacksLife) {
    uint32_t h;
    {
        auto s = TJavaCallStack::Create(nullptr);
        h = s->Handle();
        // The reference returned here dies with the expression, so the check does not prolong the
        // stack's life.
        EXPECT_TRUE(TJavaCallStack::FromHandle(h));
    }
    EXPECT_FALSE(TJavaCallStack::FromHandle(h));
    // Flipping one bit gives a handle value that was not issued for this stack, and it must not
    // resolve either.
    EXPECT_FALSE(TJavaCallStack::FromHandle(h ^ 0x00100000));
}

}  // namespace
}  // namespace bridge
