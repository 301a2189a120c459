# The portable core, and the macOS adapters written as portable C++, compile with the stricter
# warnings too: a silent narrowing or a shadowed name there would reach every platform. Every target below a core folder takes them, so a new
# subfolder needs no line of its own. Adapters, views and tests talk to C APIs whose types would
# drown these warnings in casts; they keep the shared set only.
add_library(ojovela_core_warnings INTERFACE)
target_compile_options(ojovela_core_warnings INTERFACE -Wconversion -Wold-style-cast -Wshadow)
target_link_libraries(ojovela_core_warnings INTERFACE ojovela_warnings)

foreach(folder base store face enrollment overlay unlock shell windows report platform/macos)
  ojovela_targets_below(${PROJECT_SOURCE_DIR}/src/${folder} targets)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(NOT type STREQUAL "INTERFACE_LIBRARY")
      target_link_libraries(${target} PRIVATE ojovela_core_warnings)
    endif()
  endforeach()
endforeach()
