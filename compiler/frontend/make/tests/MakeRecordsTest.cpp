// The make's ordered record table: lookups, order and removal agree with a
// plain list through random puts and removals, across the size where the
// table starts to keep an index and as the index grows.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <utility>
#include <vector>

#include "compiler/frontend/make/MakeRecords.h"

namespace compiler::maketest {
namespace {

using Table = OrderedTable<const int*, int>;
using Model = std::vector<std::pair<const int*, int>>;

void expectSame(const Table& table, const Model& model, const std::vector<int>& pool) {
    ASSERT_EQ(table.size(), model.size());
    ASSERT_TRUE(table.entries() == model);
    for (const int& key : pool) {
        auto at = std::find_if(model.begin(), model.end(), [&](const auto& e) { return e.first == &key; });
        ASSERT_EQ(table.containsKey(&key), at != model.end());
        ASSERT_EQ(table.get(&key), at == model.end() ? 0 : at->second);
    }
}

TEST(MakeRecords, TableAgreesWithAListThroughRandomPutsAndRemovals) {
    // Neighbouring addresses, as nodes from one zone have: the keys that
    // crowd the same slots.
    std::vector<int> pool(400);
    struct Case {
        size_t capacity;
        size_t keys;     // how many of the pool the steps use
        int removeOdds;  // one step in this many removes
    };
    for (const Case& c : {Case{0, 40, 3}, Case{0, 400, 4}, Case{997, 400, 2}, Case{0, 400, 50}}) {
        SCOPED_TRACE(::testing::Message() << "capacity " << c.capacity << ", keys " << c.keys);
        Table table(c.capacity);
        Model model;
        std::mt19937 random(static_cast<unsigned>(c.keys * 31 + c.capacity));
        for (int step = 1; step <= 6000; step++) {
            const int* key = &pool[random() % c.keys];
            auto at = std::find_if(model.begin(), model.end(), [&](const auto& e) { return e.first == key; });
            if (static_cast<int>(random() % static_cast<unsigned>(c.removeOdds)) == 0) {
                table.remove(key);
                if (at != model.end()) model.erase(at);
            } else {
                table.put(key, step);
                if (at != model.end()) at->second = step;
                else model.emplace_back(key, step);
            }
            if (step % 500 == 0) expectSame(table, model, pool);
            if (::testing::Test::HasFatalFailure()) return;
        }
        expectSame(table, model, pool);
        // Emptied one by one from the front, then filled again.
        while (!model.empty()) {
            table.remove(model.front().first);
            model.erase(model.begin());
        }
        expectSame(table, model, pool);
        for (size_t i = 0; i < pool.size(); i += 3) {
            table.put(&pool[i], static_cast<int>(i) + 1);
            model.emplace_back(&pool[i], static_cast<int>(i) + 1);
        }
        expectSame(table, model, pool);
        table.clear();
        model.clear();
        expectSame(table, model, pool);
    }
}

}  // namespace
}  // namespace compiler::maketest
