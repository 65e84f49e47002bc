// The production store on both back ends for a test: a SQLite file in the test's folder, or a
// database of its own on the test cluster (the cases run side by side).
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <sqlite3.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

#include "child_process.h"
#include "production/store.h"
#include "temp_folder.h"

namespace torvu::production {

inline std::string PostgresUrl() {
  const char* file = std::getenv("TORVU_TEST_POSTGRES_URL_FILE");
  std::string url;
  if (file != nullptr) std::getline(std::ifstream(file), url);
  return url;
}

enum class Backend { Sqlite, Postgres };

class StoreTest : public ::testing::TestWithParam<Backend> {
 protected:
  void SetUp() override {
    if (GetParam() == Backend::Sqlite) {
      m_address = "sqlite:" + m_folder / "line.db";
      return;
    }
    const std::string cluster = PostgresUrl();
    ASSERT_FALSE(cluster.empty()) << "the test cluster did not start (production.postgres_start)";
    // A database of its own: the cases run side by side.
    static std::atomic<int> count{0};
    const std::string name = "t" + std::to_string(getpid()) + "_" + std::to_string(count++);
    const testing::ProcessResult made = testing::RunProcess("/usr/bin/psql", {cluster, "-qc", "CREATE DATABASE " + name});
    ASSERT_EQ(made.exitStatus, 0) << made.err;
    m_address = cluster;
    m_address.replace(m_address.find("/postgres?"), 10, "/" + name + "?");
  }

  std::unique_ptr<Store> Open() { return OpenStore(m_address); }

  // Runs `sql` on the store's database beside the program.
  void Sql(const std::string& sql) {
    if (GetParam() == Backend::Postgres) {
      const testing::ProcessResult run =
          testing::RunProcess("/usr/bin/psql", {m_address, "-v", "ON_ERROR_STOP=1", "-qc", sql});
      ASSERT_EQ(run.exitStatus, 0) << run.err;
      return;
    }
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(m_address.substr(std::strlen("sqlite:")).c_str(), &db), SQLITE_OK);
    char* error = nullptr;
    const int status = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
    const std::string reason = error != nullptr ? error : "";
    sqlite3_free(error);
    sqlite3_close(db);
    ASSERT_EQ(status, SQLITE_OK) << reason;
  }

  // The first column of the rows `sql` gives, joined by commas.
  std::string SqlList(const std::string& sql) {
    if (GetParam() == Backend::Postgres) {
      const testing::ProcessResult run = testing::RunProcess("/usr/bin/psql", {m_address, "-Atc", sql});
      EXPECT_EQ(run.exitStatus, 0) << run.err;
      std::string list = run.out;
      for (char& c : list) c = c == '\n' ? ',' : c;
      while (!list.empty() && list.back() == ',') list.pop_back();
      return list;
    }
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open(m_address.substr(std::strlen("sqlite:")).c_str(), &db), SQLITE_OK);
    std::string list;
    sqlite3_stmt* statement = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    while (statement != nullptr && sqlite3_step(statement) == SQLITE_ROW) {
      list += (list.empty() ? "" : ",") + std::string(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return list;
  }

  testing::TempFolder m_folder{"torvu-store"};
  std::string m_address;
};

inline std::string BackendName(const ::testing::TestParamInfo<Backend>& info) {
  return info.param == Backend::Sqlite ? "Sqlite" : "Postgres";
}

}  // namespace torvu::production
