# The server's scoring rules engine: score file parsing, group patterns,
# header conditions and the file cache. Included from src/server/CMakeLists.txt.
add_library(tarnvel_score_rules STATIC
  ${CMAKE_CURRENT_LIST_DIR}/score_article_header.cc
  ${CMAKE_CURRENT_LIST_DIR}/score_file_cache.cc
  ${CMAKE_CURRENT_LIST_DIR}/score_file_parser.cc
  ${CMAKE_CURRENT_LIST_DIR}/score_regex.cc
  ${CMAKE_CURRENT_LIST_DIR}/score_rules.cc
  ${CMAKE_CURRENT_LIST_DIR}/score_wildmat.cc
)
target_link_libraries(tarnvel_score_rules PUBLIC tarnvel_base PkgConfig::PCRE2 tarnvel_options)
