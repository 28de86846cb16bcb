/*
 * Hands out one freshly created database per call on a PostgreSQL cluster that the first call
 * starts and that is torn down when the process exits.
 */
#include <memory>

#include "tests/server_api/PgCluster.h"
#include "tests/server_api/StoreTarget.h"

std::string NewStoreTarget(const std::string& tag, std::string& skipReason) {
  static std::unique_ptr<PgCluster> cluster = std::make_unique<PgCluster>();
  static int count = 0;
  if (!cluster->ok()) {
    skipReason = cluster->error;
    return {};
  }
  std::string name = "store_" + std::to_string(++count);
  (void)tag;
  if (!cluster->CreateDatabase(name)) {
    skipReason = "CREATE DATABASE failed";
    return {};
  }
  return cluster->Uri(name);
}
