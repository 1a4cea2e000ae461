/*
 * Runs readMemberRowsInKeyRun over small in-memory tables and checks which member rows it hands to
 * its callback, with which owner key and in what order. Each case gets a fresh connection filled
 * by memberTable, and the callback reads the columns in the order kMembers lists them. The
 * returned bool picks the check: a walk must hand over exactly the case's members, while a
 * declined one need only hand over true members. Busy statements are counted during the callbacks
 * and again after the call.
 */
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/objectstore/MembersInKeyRun.h"
#include "platform/objectstore/StoreError.h"

using namespace quorin::objectstore;

namespace {

// A member table keyed like a store's: rows (key, owner key or none), and the owner-key index.
struct MemberRow {
    std::int64_t key;
    // Stored as NULL when empty, which is not the same as an owner keyed 0.
    std::optional<std::int64_t> owner;
};

// Gives null when a step fails, so the caller must test the pointer before using it.
std::unique_ptr<SqlConnection> memberTable(const std::vector<MemberRow>& rows) {
    sqlite3* db = nullptr;
    if (sqlite3_open(":memory:", &db) != SQLITE_OK) return nullptr;
    auto connection = std::make_unique<SqlConnection>(db);
    // INTEGER PRIMARY KEY makes pk the rowid, so the table itself is kept in key order.
    if (!connection->execute("CREATE TABLE \"Member\" (pk INTEGER PRIMARY KEY, \"name\" TEXT, \"owner_pk\" INTEGER)").ok() ||
        !connection->execute("CREATE INDEX \"Member_owner_pk\" ON \"Member\"(\"owner_pk\")").ok()) {
        return nullptr;
    }
    for (const auto& row : rows) {
        // The name is derived from the key, "m7" for key 7, so a name read back shows whether it
        // came from the right row.
        auto insert = connection->prepare("INSERT INTO \"Member\" (pk, \"name\", \"owner_pk\") VALUES (?, ?, ?)");
        if (!insert) return nullptr;
        (*insert)->bind(1, row.key);
        (*insert)->bind(2, "m" + std::to_string(row.key));
        (*insert)->bind(3, row.owner ? Value(*row.owner) : Value());
        if (!(*insert)->run().ok()) return nullptr;
    }
    return connection;
}

const MemberRowsQuery kMembers{"\"Member\"", "pk, \"name\", \"owner_pk\"", "\"owner_pk\"", 2};

// Statements of `connection` not done yet: each holds the read transaction open.
int statementsUnderWay(SqlConnection& connection) {
    int underWay = 0;
    for (sqlite3_stmt* s = sqlite3_next_stmt(connection.handle(), nullptr); s; s = sqlite3_next_stmt(connection.handle(), s)) {
        // Busy means stepped but neither finished nor reset; a statement that is merely prepared
        // is not counted.
        if (sqlite3_stmt_busy(s)) ++underWay;
    }
    return underWay;
}

}  // namespace

TEST(MembersInKeyRunTests, OnlyMembersSideBySideAreReadByOneWalkAndThenEveryOneInKeyOrder) {
    struct Case {
        const char* name;
        std::vector<MemberRow> rows;
        std::vector<std::int64_t> owners;
        bool walked;
        // Every member handed over when walked, each (key, owner); otherwise the handed-over rows
        // must still be members.
        std::vector<std::pair<std::int64_t, std::int64_t>> members;
    };
    // Two of the declined cases show why. With a middle owner's member beyond the run, the first
    // owner has key 1 and the last has 3 and 4, so a walk from 1 to 4 would miss key 40. With
    // members mostly apart, a walk from 1 to 6 would read six rows to find two members.
    const std::vector<Case> cases = {
        {"owners saved one after another", {{1, 10}, {2, 10}, {3, 11}, {4, 11}, {5, 12}}, {10, 11}, true, {{1, 10}, {2, 10}, {3, 11}, {4, 11}}},
        {"one owner", {{7, 3}, {8, 3}, {9, 4}}, {3}, true, {{7, 3}, {8, 3}}},
        {"rows of other owners and of none within the run are passed over",
         {{1, 10}, {2, 99}, {3, std::nullopt}, {4, 10}, {5, 12}, {6, 12}},
         {10, 12},
         true,
         {{1, 10}, {4, 10}, {5, 12}, {6, 12}}},
        {"an owner keyed 0 beside rows of none", {{1, 0}, {2, std::nullopt}, {3, 0}, {4, 1}}, {0, 1}, true, {{1, 0}, {3, 0}, {4, 1}}},
        {"owners not one run of keys", {{1, 10}, {2, 12}, {3, 11}, {4, 14}}, {10, 12, 14}, true, {{1, 10}, {2, 12}, {4, 14}}},
        {"a member of a middle owner beyond the run", {{1, 10}, {2, 11}, {3, 12}, {4, 12}, {40, 11}}, {10, 11, 12}, false, {{1, 10}, {2, 11}, {3, 12}, {4, 12}, {40, 11}}},
        {"a member of the first owner after the last owner's", {{1, 10}, {2, 11}, {3, 11}, {4, 10}}, {10, 11}, false, {{1, 10}, {2, 11}, {3, 11}, {4, 10}}},
        {"members mostly apart from each other", {{1, 10}, {2, 20}, {3, 20}, {4, 20}, {5, 20}, {6, 11}}, {10, 11}, false, {{1, 10}, {6, 11}}},
        {"the first owner has no member", {{1, 11}, {2, 11}}, {10, 11}, false, {{1, 11}, {2, 11}}},
        {"the last owner has no member", {{1, 10}, {2, 10}}, {10, 11}, false, {{1, 10}, {2, 10}}},
        {"no owner has a member", {{1, 20}}, {10, 11}, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto connection = memberTable(c.rows);
        ASSERT_NE(connection, nullptr);
        std::vector<std::pair<std::int64_t, std::int64_t>> handed;
        std::vector<std::string> names;
        int underWayWhileWalking = 0;
        auto walked = readMemberRowsInKeyRun(*connection, kMembers, c.owners, [&](Statement& row, std::int64_t owner) {
            handed.emplace_back(row.columnInt(0), owner);
            names.push_back(std::get<std::string>(row.column(1, AttributeType::string)));
            underWayWhileWalking = std::max(underWayWhileWalking, statementsUnderWay(*connection));
        });
        // Declining the walk is no error: the result is still ok and holds false.
        ASSERT_TRUE(walked.ok()) << quorin::describe(walked.error());
        EXPECT_EQ(*walked, c.walked);
        if (c.walked) {
            EXPECT_EQ(handed, c.members);
            ASSERT_EQ(names.size(), handed.size());
            for (std::size_t i = 0; i < handed.size(); ++i) EXPECT_EQ(names[i], "m" + std::to_string(handed[i].first)) << i;
        }
        // Where no member is expected, as in the last case, a single handed row fails here.
        for (const auto& member : handed) {
            EXPECT_NE(std::find(c.members.begin(), c.members.end(), member), c.members.end()) << member.first;
        }
        // The figures' statement stands beside the walk's, so both read one state of the store, and
        // neither is left standing after: a read transaction held open keeps the store's log from
        // being checkpointed.
        if (!handed.empty()) {
            EXPECT_EQ(underWayWhileWalking, 2);
        }
        EXPECT_EQ(statementsUnderWay(*connection), 0);
    }
}
