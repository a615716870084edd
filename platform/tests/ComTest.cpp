/*
 * Tests the COM-style base layer: identifiers, result codes, interface lookup and reference
 * counting. Square implements a derived interface and an unrelated one, so the tests can move
 * between them and back to the common base. Its constructor and destructor keep a count of live
 * objects, which shows whether the last reference really deleted the object. Each test that
 * creates one must bring that count back to 0, since the next relies on it.
 */
#include "platform/Com.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <unordered_set>
#include <vector>

using namespace platform;

namespace {
struct IShape : IInterface {
    static constexpr Guid IID = MakeGuid("{8C2E1A50-3F4B-4D6E-9A7B-1C2D3E4F5A6B}");
    virtual int Sides() = 0;
};
struct IShape2 : IShape {
    using Base = IShape;
    static constexpr Guid IID = MakeGuid("{8C2E1A51-3F4B-4D6E-9A7B-1C2D3E4F5A6B}");
    virtual int Corners() = 0;
};
struct INamed : IInterface {
    static constexpr Guid IID = MakeGuid("{00112233-4455-6677-8899-AABBCCDDEEFF}");
    virtual const char* Name() = 0;
};

// Implemented by no class here, so a query for it has to fail.
struct IOther : IInterface {
    static constexpr Guid IID = MakeGuid("{99999999-0000-0000-0000-000000000001}");
};

std::atomic<int> gAlive{0};

class Square : public ComObject<IShape2, INamed> {
public:
    Square() { ++gAlive; }
    ~Square() override { --gAlive; }
    int Sides() override { return 4; }
    int Corners() override { return 4; }
    const char* Name() override { return "square"; }
};
}  // namespace

TEST(Guid, ParseFormatCompareHash) {
    constexpr Guid g = MakeGuid("{00112233-4455-6677-8899-aabbccddeeff}");
    static_assert(g.Data1 == 0x00112233 && g.Data2 == 0x4455 && g.Data3 == 0x6677 && g.Data4[0] == 0x88);
    EXPECT_EQ(g.ToString(), "{00112233-4455-6677-8899-AABBCCDDEEFF}");
    EXPECT_EQ(Guid::Parse("00112233-4455-6677-8899-AABBCCDDEEFF"), g);  // braces optional
    EXPECT_EQ(Guid::Parse(g.ToString()), g);
    // The refused forms, in order: a last group one digit short, a letter that is not hexadecimal,
    // a wrong separator and round brackets.
    EXPECT_FALSE(Guid::Parse("{00112233-4455-6677-8899-AABBCCDDEEF}"));
    EXPECT_FALSE(Guid::Parse("{00112233-4455-6677-8899-AABBCCDDEEFG}"));
    EXPECT_FALSE(Guid::Parse("{00112233+4455-6677-8899-AABBCCDDEEFF}"));
    EXPECT_FALSE(Guid::Parse("(00112233-4455-6677-8899-AABBCCDDEEFF)"));
    EXPECT_THROW(MakeGuid("nope"), std::invalid_argument);
    EXPECT_TRUE(Guid{}.IsNull());
    EXPECT_EQ(IInterface::IID.ToString(), "{00000000-0000-0000-C000-000000000046}");  // IID_IUnknown

    Guid h = g;
    h.Data4[7] = 0xFE;
    EXPECT_NE(g, h);
    // They differ only in the last byte, FE against FF, so the comparison must reach the end.
    EXPECT_LT(h, g);
    std::unordered_set<Guid> set{g, h, g};
    // Three values go in, but g is there twice.
    EXPECT_EQ(set.size(), 2u);
    EXPECT_EQ(sizeof(Guid), 16u);
}

TEST(HResult, ValuesAndHelpers) {
    EXPECT_EQ(static_cast<uint32_t>(E_NOINTERFACE), 0x80004002u);
    EXPECT_EQ(static_cast<uint32_t>(E_POINTER), 0x80004003u);
    EXPECT_EQ(static_cast<uint32_t>(E_FAIL), 0x80004005u);
    EXPECT_EQ(static_cast<uint32_t>(E_OUTOFMEMORY), 0x8007000Eu);
    EXPECT_EQ(static_cast<uint32_t>(E_INVALIDARG), 0x80070057u);
    EXPECT_EQ(static_cast<uint32_t>(E_NOTIMPL), 0x80004001u);
    EXPECT_EQ(static_cast<uint32_t>(CLASS_E_CLASSNOTAVAILABLE), 0x80040111u);
    EXPECT_TRUE(SUCCEEDED(S_OK));
    // S_FALSE is a success code: success depends on the sign, not on being zero.
    EXPECT_TRUE(SUCCEEDED(S_FALSE));
    EXPECT_TRUE(FAILED(E_FAIL));
    EXPECT_FALSE(FAILED(S_FALSE));
    EXPECT_EQ(HResultText(E_NOINTERFACE), "0x80004002 (E_NOINTERFACE)");
    // A code without a known name gives only its number, padded to eight digits.
    EXPECT_EQ(HResultText(0x12345), "0x00012345");
}

TEST(Com, QueryInterfaceAndReferenceCounting) {
    {
        ComPtr<Square> sq = MakeComObject<Square>();
        EXPECT_EQ(sq->RefCount(), 1u);
        EXPECT_EQ(gAlive.load(), 1);

        ComPtr<IShape> shape;
        ASSERT_EQ(sq.As(shape), S_OK);  // through IShape2's Base
        EXPECT_EQ(shape->Sides(), 4);
        ComPtr<IShape2> shape2;
        // IShape has no Corners(); the query leads from the base interface back to the derived
        // one.
        ASSERT_EQ(shape->QueryInterface(IShape2::IID, shape2.PutVoid()), S_OK);
        EXPECT_EQ(shape2->Corners(), 4);
        ComPtr<INamed> named;
        ASSERT_EQ(shape.As(named), S_OK);
        EXPECT_STREQ(named->Name(), "square");
        ComPtr<IInterface> unk1, unk2;
        ASSERT_EQ(named.As(unk1), S_OK);
        ASSERT_EQ(shape.As(unk2), S_OK);
        // COM asks that a query for the base interface give the same pointer whichever interface
        // it starts from; identity is compared that way.
        EXPECT_EQ(unk1.Get(), unk2.Get());  // one identity
        // One each for sq, shape, shape2, named, unk1 and unk2.
        EXPECT_EQ(sq->RefCount(), 6u);

        ComPtr<IOther> other;
        EXPECT_EQ(sq.As(other), E_NOINTERFACE);
        EXPECT_FALSE(other);
        EXPECT_EQ(sq->QueryInterface(IShape::IID, nullptr), E_POINTER);

        ComPtr<IShape> copy = shape;
        ComPtr<IShape> moved = std::move(copy);
        EXPECT_FALSE(copy);
        // The copy added the seventh reference; the move only handed it on and left copy empty.
        EXPECT_EQ(sq->RefCount(), 7u);
        IShape* raw = moved.Detach();
        EXPECT_EQ(sq->RefCount(), 7u);
        // Detach gave up the pointer without releasing it, and Adopt takes it over without adding.
        // A plain AddRef here would leave the count at 8 and the object would never be deleted.
        ComPtr<IShape> adopted = ComPtr<IShape>::Adopt(raw);
        EXPECT_EQ(sq->RefCount(), 7u);
    }
    EXPECT_EQ(gAlive.load(), 0);  // the last Release deleted it
}

TEST(Com, CountingIsAtomicAcrossThreads) {
    ComPtr<Square> sq = MakeComObject<Square>();
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([sq] {  // a copy per thread
            // Each round adds two references and drops both. With 8 threads doing 10000 rounds, a
            // count that was not atomic would very likely lose an update and not end at 1.
            for (int i = 0; i < 10000; ++i) {
                ComPtr<INamed> n;
                sq.As(n);
                ComPtr<INamed> c = n;
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(sq->RefCount(), 1u);
    sq.Reset();
    EXPECT_EQ(gAlive.load(), 0);
}
