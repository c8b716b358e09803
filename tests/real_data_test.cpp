#include "real_data.h"

namespace real_data_test {

// One test stands for the whole folder, so that a CI run without it fails even where no
// other test names it.
TEST(RealData, FolderIsPresentOrTheRunIsNotCi) {
    VELK_NEED_REAL_DATA(std::string(VELK_REAL_DATA_DIR) + "/wpndatabase.db");
    VELK_NEED_REAL_DATA(std::string(VELK_REAL_DATA_DIR) + "/wal_database.db-wal");
    SUCCEED();
}

}  // namespace real_data_test
