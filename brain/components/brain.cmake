# The firmware cache writes downloaded images into its database with SQLite's
# incremental blob I/O, through the handle of Qt's SQLite driver.
find_package(SQLite3 REQUIRED)
target_link_libraries(brain ${brain_scope} SQLite::SQLite3)
