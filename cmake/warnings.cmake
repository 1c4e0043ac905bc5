# Every target of the project compiles without warnings under -Wall -Wextra.
add_library(corvane_warnings INTERFACE)
target_compile_options(corvane_warnings INTERFACE -Wall -Wextra -Wnon-virtual-dtor
                                                  -Wno-missing-field-initializers)
if(CORVANE_WERROR)
  target_compile_options(corvane_warnings INTERFACE -Werror)
endif()
# GCC 12 reports -Wrestrict inside libstdc++'s std::string concatenation at -O3, where nothing overlaps
# (GCC bug 105329); the warning says nothing about our code there.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  target_compile_options(corvane_warnings INTERFACE -Wno-restrict)
endif()
# Under the sanitizers GCC 12 also reports -Wmaybe-uninitialized inside libstdc++'s std::function, as
# std::regex builds it; optimised builds keep the warning.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13
   AND CMAKE_CXX_FLAGS MATCHES "-fsanitize")
  target_compile_options(corvane_warnings INTERFACE -Wno-maybe-uninitialized)
endif()
