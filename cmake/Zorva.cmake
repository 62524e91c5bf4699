# Shared build settings and the one-folder-one-target helper.

set(ZORVA_WARNINGS -Wall -Wextra -Wpedantic -Werror -Wno-unused-parameter)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  # GCC 12 misreports some coroutine and std::variant code paths.
  list(APPEND ZORVA_WARNINGS -Wno-maybe-uninitialized -Wno-stringop-overflow -Wno-array-bounds -Wno-restrict)
endif()

if(ZORVA_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    # clang 14 cannot emit the function-type check for coroutines defined in headers.
    add_compile_options(-fno-sanitize=function)
  endif()
endif()
if(ZORVA_FUZZ)
  # Coverage for libFuzzer in every library; the fuzz programs link the fuzzer's main.
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()
if(ZORVA_TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

# zorva_library(<name> DIR <folder> [SHARED] DEPS <targets...>)
# Every .cpp directly in <folder> belongs to the target; headers are included as "<folder>/<File>.h"
# from the source root.
function(zorva_library name)
  cmake_parse_arguments(Z "SHARED" "DIR" "DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${Z_DIR}/*.cpp)
  if(srcs)
    # Every library is shared: game-code modules loaded at run time must see the one copy of each
    # library's process-wide state (settings, the host API, the log).
    add_library(${name} SHARED ${srcs})
    target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
    target_compile_options(${name} PRIVATE ${ZORVA_WARNINGS})
    target_link_libraries(${name} PUBLIC ${Z_DEPS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${Z_DEPS})
  endif()
endfunction()

# zorva_program(<name> SOURCES <files...> DEPS <targets...>)
function(zorva_program name)
  cmake_parse_arguments(Z "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${Z_SOURCES})
  target_compile_options(${name} PRIVATE ${ZORVA_WARNINGS})
  target_link_libraries(${name} PRIVATE ${Z_DEPS})
endfunction()
