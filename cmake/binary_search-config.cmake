include("${CMAKE_CURRENT_LIST_DIR}/binary_search-targets.cmake")
