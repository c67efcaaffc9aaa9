# Tests of the scoring rules engine. Included from tests/server/CMakeLists.txt.
tarnvel_add_test(score_rules_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/score_rules_test.cc LIBS tarnvel_score_rules)
