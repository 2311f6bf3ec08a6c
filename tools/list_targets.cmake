# Given to an outer project as CMAKE_PROJECT_<name>_INCLUDE: when its configuration ends,
# writes every target that any of its directories defines to targets.txt in its build folder,
# one line each: the directory's source folder, a tab, the target's name.
function(list_targets_below directory)
  get_property(targets DIRECTORY "${directory}" PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    file(APPEND "${CMAKE_BINARY_DIR}/targets.txt" "${directory}\t${target}\n")
  endforeach()
  get_property(subdirectories DIRECTORY "${directory}" PROPERTY SUBDIRECTORIES)
  foreach(subdirectory IN LISTS subdirectories)
    list_targets_below("${subdirectory}")
  endforeach()
endfunction()

function(list_targets)
  file(WRITE "${CMAKE_BINARY_DIR}/targets.txt" "")
  list_targets_below("${CMAKE_SOURCE_DIR}")
endfunction()

cmake_language(DEFER DIRECTORY "${CMAKE_SOURCE_DIR}" CALL list_targets)
