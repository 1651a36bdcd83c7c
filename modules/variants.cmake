# Every module of the family and every build of each, declared once here and
# read by the tests, the benchmarks and the fuzzers. The engine, the entry
# points, the encodings and each module unit compile once (OBJECT libraries
# of their folders); a variant adds one generated unit naming the
# transliteration library its engine loads, and says where its file goes.
#
# icv_module_pair(<pair> UNIT <name> EXPORTS <map>)
#   <pair>       the pair's identifier, e.g. ucs2be_big5p
#   UNIT         the module unit modules/<name>.cpp, and the installed
#                module's file name, FROM%TO
#   EXPORTS      the version script in modules/ listing what it exports
function(icv_module_pair pair)
  cmake_parse_arguments(ARG "" "UNIT;EXPORTS" "" ${ARGN})
  set(ICV_PAIR_${pair}_UNIT "${ARG_UNIT}" PARENT_SCOPE)
  set(ICV_PAIR_${pair}_EXPORTS "${ARG_EXPORTS}" PARENT_SCOPE)
  set(ICV_MODULE_PAIRS ${ICV_MODULE_PAIRS} ${pair} PARENT_SCOPE)
endfunction()

icv_module_pair(ucs2be_big5p UNIT "UCS-2BE%BIG5+" EXPORTS exports.map)
icv_module_pair(utf8_big5p UNIT "UTF-8%BIG5+" EXPORTS family-exports.map)
icv_module_pair(big5p_ucs2be UNIT "BIG5+%UCS-2BE" EXPORTS family-exports.map)
icv_module_pair(big5p_utf8 UNIT "BIG5+%UTF-8" EXPORTS family-exports.map)

# icv_module_variant(<target> BUILD <build> [PAIR <pair>] [FILE <name> DIR <folder>]
#                    [TRANSLIT_TARGET <target> | TRANSLIT_PATH <path>]
#                    [BENCH_MACRO <macro>])
#   BUILD        installed: always, with the installed file built apart;
#                tests: with ICV_BUILD_TESTS; wheel: with ICV_PYTHON_WHEEL;
#                fuzz: objects linked into the fuzzers of ICV_FUZZ builds, no
#                shared object
#   PAIR         the module it builds (default ucs2be_big5p)
#   FILE, DIR    <name>.so in <folder>, relative to the build tree
#   TRANSLIT_*   the library the engine loads: a target's file, or a path;
#                a path that begins with $ORIGIN/ is in the module's folder.
#                Not for installed variants: like a build tree's RPATH, the
#                file in the tree loads the tree's ideoxlat.so.1, and its twin
#                <target>_for_install, linked into for-install/<folder> and
#                installed in its place, ICV_INSTALLED_TRANSLIT_PATH.
#   BENCH_MACRO  the benchmarks measure the variant, its path in this macro
function(icv_module_variant target)
  cmake_parse_arguments(ARG "" "BUILD;PAIR;FILE;DIR;TRANSLIT_TARGET;TRANSLIT_PATH;BENCH_MACRO"
                        "" ${ARGN})
  if(NOT ARG_PAIR)
    set(ARG_PAIR ucs2be_big5p)
  endif()
  set(variants ${target})
  if(ARG_BUILD STREQUAL installed)
    if(ARG_TRANSLIT_TARGET OR ARG_TRANSLIT_PATH)
      message(FATAL_ERROR "${target}: an installed variant loads the tree's library in the "
                          "tree and ICV_INSTALLED_TRANSLIT_PATH once installed; give no TRANSLIT_*")
    endif()
    set(ARG_TRANSLIT_TARGET ideoxlat)
    set(ICV_VARIANT_${target}_INSTALL FALSE PARENT_SCOPE)
    set(twin ${target}_for_install)
    list(APPEND variants ${twin})
    set(ICV_VARIANT_${twin}_INSTALL TRUE PARENT_SCOPE)
    set(ICV_VARIANT_${twin}_TRANSLIT "${ICV_INSTALLED_TRANSLIT_PATH}" PARENT_SCOPE)
    foreach(field BUILD PAIR FILE)
      set(ICV_VARIANT_${twin}_${field} "${ARG_${field}}" PARENT_SCOPE)
    endforeach()
    set(ICV_VARIANT_${twin}_DIR "for-install/${ARG_DIR}" PARENT_SCOPE)
  endif()
  if(ARG_TRANSLIT_TARGET)
    set(ICV_VARIANT_${target}_TRANSLIT "$<TARGET_FILE:${ARG_TRANSLIT_TARGET}>" PARENT_SCOPE)
  else()
    set(ICV_VARIANT_${target}_TRANSLIT "${ARG_TRANSLIT_PATH}" PARENT_SCOPE)
  endif()
  foreach(field BUILD PAIR FILE DIR TRANSLIT_TARGET BENCH_MACRO)
    set(ICV_VARIANT_${target}_${field} "${ARG_${field}}" PARENT_SCOPE)
  endforeach()
  set(ICV_MODULE_VARIANTS ${ICV_MODULE_VARIANTS} ${variants} PARENT_SCOPE)
endfunction()

# Nothing ever builds this library.
set(ICV_TRANSLIT_ABSENT_PATH "${PROJECT_BINARY_DIR}/tests/support/translit_absent.so")
# Where tests/support puts a directory, and a test a FIFO, instead of a library.
set(ICV_TRANSLIT_DIRECTORY_PATH "${PROJECT_BINARY_DIR}/tests/support/translit_directory.so")
set(ICV_TRANSLIT_FIFO_PATH "${PROJECT_BINARY_DIR}/tests/support/translit_fifo.so")

icv_module_variant(big5p_module BUILD installed
  FILE "UCS-2BE%BIG5+" DIR ${ICV_MODULE_DIR}
  BENCH_MACRO BENCH_MODULE_PATH)

# The rest of the family, installed beside it.
foreach(pair utf8_big5p big5p_ucs2be big5p_utf8)
  string(TOUPPER ${pair} pair_macro)
  icv_module_variant(${pair}_module BUILD installed PAIR ${pair}
    FILE "${ICV_PAIR_${pair}_UNIT}" DIR ${ICV_MODULE_DIR}
    BENCH_MACRO BENCH_MODULE_${pair_macro}_PATH)
  # Every module of the family loading the transliteration fixture, for the
  # tests that run over every module.
  icv_module_variant(icv_module_translit_${pair} BUILD tests PAIR ${pair}
    FILE module_translit_${pair} DIR tests/support
    TRANSLIT_TARGET icv_translit_fixture)
endforeach()

# Loading the transliteration stand-ins of tests/support.
icv_module_variant(icv_module_translit BUILD tests
  FILE module_translit DIR tests/support
  TRANSLIT_TARGET icv_translit_fixture
  BENCH_MACRO BENCH_MODULE_FIXTURE_PATH)
icv_module_variant(icv_module_nosym BUILD tests
  FILE module_nosym DIR tests/support
  TRANSLIT_TARGET icv_translit_nosym)
icv_module_variant(icv_module_absent BUILD tests
  FILE module_absent DIR tests/support
  TRANSLIT_PATH "${ICV_TRANSLIT_ABSENT_PATH}"
  BENCH_MACRO BENCH_MODULE_ABSENT_PATH)
# Loading what must never take the caller down: a library that cannot
# load, data in the place of the function, and no library at all.
icv_module_variant(icv_module_unresolved BUILD tests
  FILE module_unresolved DIR tests/support
  TRANSLIT_TARGET icv_translit_unresolved)
icv_module_variant(icv_module_data_symbol BUILD tests
  FILE module_data_symbol DIR tests/support
  TRANSLIT_TARGET icv_translit_data_symbol)
icv_module_variant(icv_module_fifo BUILD tests
  FILE module_fifo DIR tests/support
  TRANSLIT_PATH "${ICV_TRANSLIT_FIFO_PATH}")
icv_module_variant(icv_module_directory BUILD tests
  FILE module_directory DIR tests/support
  TRANSLIT_PATH "${ICV_TRANSLIT_DIRECTORY_PATH}")

# In a tree laid out like the installed one, for glibc's iconv through the
# gconv adapter with //TRANSLIT: the two modules the adapter drives.
# The same without a transliteration library, for the comparison with
# glibc's own BIG5.
foreach(pair utf8_big5p big5p_ucs2be)
  icv_module_variant(gconv_translit_${pair}_module BUILD tests PAIR ${pair}
    FILE "${ICV_PAIR_${pair}_UNIT}" DIR tests/gconv/translit-tree/64
    TRANSLIT_TARGET icv_translit_fixture)
  icv_module_variant(gconv_plain_${pair}_module BUILD tests PAIR ${pair}
    FILE "${ICV_PAIR_${pair}_UNIT}" DIR tests/gconv/plain-tree/64
    TRANSLIT_PATH "${ICV_TRANSLIT_ABSENT_PATH}")
endforeach()

# The Python package's wheel (python/): the family in the package's folder,
# each loading the library beside it, wherever pip installs the package.
foreach(pair ${ICV_MODULE_PAIRS})
  icv_module_variant(${pair}_wheel_module BUILD wheel PAIR ${pair}
    FILE "${ICV_PAIR_${pair}_UNIT}" DIR wheel/big5plus
    TRANSLIT_PATH "\$ORIGIN/ideoxlat.so.1")
endforeach()

# Loading ideoxlat.so.1 from beside itself, wherever the two are copied.
icv_module_variant(icv_module_ideoxlat_origin BUILD tests
  FILE module_ideoxlat_origin DIR tests/ideoxlat/origin
  TRANSLIT_PATH "\$ORIGIN/ideoxlat.so.1")

# Loading ideoxlat.so.1 from the build tree, with and without -z nodelete.
icv_module_variant(icv_module_ideoxlat BUILD tests
  FILE module_ideoxlat DIR tests/ideoxlat
  TRANSLIT_TARGET ideoxlat
  BENCH_MACRO BENCH_MODULE_IDEOXLAT_PATH)
icv_module_variant(icv_module_ideoxlat_unpinned BUILD tests
  FILE module_ideoxlat_unpinned DIR tests/ideoxlat
  TRANSLIT_TARGET ideoxlat_unpinned
  BENCH_MACRO BENCH_MODULE_IDEOXLAT_UNPINNED_PATH)
foreach(pair utf8_big5p big5p_ucs2be)
  icv_module_variant(ideoxlat_tree_${pair}_module BUILD tests PAIR ${pair}
    FILE "${ICV_PAIR_${pair}_UNIT}" DIR tests/ideoxlat/gconv-tree/64
    TRANSLIT_TARGET ideoxlat)
endforeach()

# Linked into the fuzzers, loading the fixture so that BEH_NON_ID_TRANSLIT
# has every answer the engine must cope with.
icv_module_variant(fuzz_module BUILD fuzz TRANSLIT_TARGET fuzz_translit_fixture)
# The same for the rest of the family, linked into each pair's family fuzzer.
foreach(pair utf8_big5p big5p_ucs2be big5p_utf8)
  icv_module_variant(fuzz_module_${pair} BUILD fuzz PAIR ${pair}
    TRANSLIT_TARGET fuzz_translit_fixture)
endforeach()

# icv_module_variant_sources(<variant> <var>): the variant's code, the shared
# objects and its generated unit, into <var>.
function(icv_module_variant_sources variant var)
  set(unit ${PROJECT_BINARY_DIR}/modules/translit_path/${variant}.cpp)
  # Once per variant, however many targets link it. The path goes into a C
  # string: build trees and prefixes with quotes or backslashes in their
  # names are not supported.
  get_property(generated GLOBAL PROPERTY ICV_VARIANT_${variant}_GENERATED)
  if(NOT generated)
    file(GENERATE OUTPUT ${unit} CONTENT
"// Generated by modules/variants.cmake for ${variant}.
#include \"generic_iconv/translit.h\"

const char ICV_TRANSLIT_LIBRARY_PATH[] = \"${ICV_VARIANT_${variant}_TRANSLIT}\";
")
    set_property(GLOBAL PROPERTY ICV_VARIANT_${variant}_GENERATED TRUE)
  endif()
  set_source_files_properties(${unit} PROPERTIES GENERATED TRUE)
  set(${var} ${unit}
      $<TARGET_OBJECTS:icv_module_unit_${ICV_VARIANT_${variant}_PAIR}>
      $<TARGET_OBJECTS:icv_engine>
      $<TARGET_OBJECTS:icv_entry_points>
      $<TARGET_OBJECTS:icv_encodings>
      PARENT_SCOPE)
endfunction()

# icv_add_module(<variant>): the variant's shared object.
function(icv_add_module variant)
  icv_module_variant_sources(${variant} sources)
  add_library(${variant} SHARED ${sources})
  target_compile_options(${variant} PRIVATE ${ICV_MODULE_FLAGS})
  target_link_libraries(${variant} PRIVATE dl)
  # -static-libgcc: any of the compiler's support routines the code needs go
  # into the module, which so needs only the C library. The link optimises
  # the whole module again, inlining the codec functions into the engine.
  set(exports "${PROJECT_SOURCE_DIR}/modules/${ICV_PAIR_${ICV_VARIANT_${variant}_PAIR}_EXPORTS}")
  target_link_options(${variant} PRIVATE
    "-Wl,--version-script=${exports}"
    ${ICV_SHARED_OBJECT_LINK_OPTIONS} -static-libgcc ${ICV_HOT_PATH_FLAGS})
  set_target_properties(${variant} PROPERTIES
    PREFIX "" SUFFIX ".so" OUTPUT_NAME "${ICV_VARIANT_${variant}_FILE}"
    LIBRARY_OUTPUT_DIRECTORY "${PROJECT_BINARY_DIR}/${ICV_VARIANT_${variant}_DIR}"
    LINK_DEPENDS "${exports}")
  if(ICV_VARIANT_${variant}_TRANSLIT_TARGET)
    # Not a link dependency: a variant that is built finds its library.
    add_dependencies(${variant} ${ICV_VARIANT_${variant}_TRANSLIT_TARGET})
  endif()
endfunction()

# icv_add_module_variants(<build>): the shared objects of the variants of
# <build> (installed or tests).
function(icv_add_module_variants build)
  foreach(variant ${ICV_MODULE_VARIANTS})
    if(ICV_VARIANT_${variant}_BUILD STREQUAL build)
      icv_add_module(${variant})
    endif()
  endforeach()
endfunction()

# icv_bench_module_variants(<macros var> <targets var>): the variants the
# benchmarks measure, as BENCH_MODULE_..._PATH definitions and as targets.
function(icv_bench_module_variants macros_var targets_var)
  set(macros "")
  set(targets "")
  foreach(variant ${ICV_MODULE_VARIANTS})
    if(ICV_VARIANT_${variant}_BENCH_MACRO)
      list(APPEND macros "${ICV_VARIANT_${variant}_BENCH_MACRO}=\"$<TARGET_FILE:${variant}>\"")
      list(APPEND targets ${variant})
    endif()
  endforeach()
  set(${macros_var} ${macros} PARENT_SCOPE)
  set(${targets_var} ${targets} PARENT_SCOPE)
endfunction()
