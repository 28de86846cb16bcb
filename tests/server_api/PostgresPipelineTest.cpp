// Statements sent without waiting for their reply (SqlStatement::Send) on PostgreSQL: their
// failures still reach the caller before anything is acknowledged, and nothing of a failed
// transaction stays.
#include <gtest/gtest.h>

#include "server/api/Postgres.h"
#include "tests/server_api/StoreTarget.h"

namespace {

using server::PostgresDb;
using server::SqlError;

class PostgresPipelineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string skip;
    std::string target = NewStoreTarget("pipeline", skip);
    if (target.empty()) GTEST_SKIP() << skip;
    db = std::make_unique<PostgresDb>(target);
    db->Exec("CREATE TABLE t(k TEXT PRIMARY KEY)");
  }
  std::int64_t Rows() {
    auto& q = db->Prepare("SELECT COUNT(*) FROM t");
    q.Step();
    std::int64_t n = q.Int(0);
    db->EndStatements();
    return n;
  }
  void Insert(const std::string& k) { db->Prepare("INSERT INTO t(k) VALUES(?)").Bind(1, k).Send(); }
  std::unique_ptr<PostgresDb> db;
};

TEST_F(PostgresPipelineTest, SentStatementsLandWithTheCommit) {
  db->Begin();
  Insert("a");
  Insert("b");
  db->Commit();
  EXPECT_EQ(Rows(), 2);
}

TEST_F(PostgresPipelineTest, AFailedSentStatementFailsWhatComesAfterIt) {
  // Where the failure surfaces: the next statement that waits for its reply, or the commit.
  for (bool stepAfter : {true, false}) {
    SCOPED_TRACE(stepAfter ? "a later step" : "the commit");
    db->Exec("DELETE FROM t");
    db->Begin();
    Insert("x");
    Insert("x");  // the key is taken
    Insert("y");
    if (stepAfter)
      EXPECT_THROW(db->Prepare("SELECT COUNT(*) FROM t").Step(), SqlError);
    else
      EXPECT_THROW(db->Commit(), SqlError);
    db->Rollback();
    EXPECT_EQ(Rows(), 0);  // nothing of the transaction stayed, and the connection still works
  }
}

TEST_F(PostgresPipelineTest, RollbackDropsWhatWasSent) {
  db->Begin();
  Insert("z");
  db->Rollback();
  EXPECT_EQ(Rows(), 0);
  db->Begin();
  Insert("z");  // the key is free again
  db->Commit();
  EXPECT_EQ(Rows(), 1);
}

}  // namespace
