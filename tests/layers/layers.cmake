# The layer rule, checked. Each case compiles one include with the include directories,
# definitions and options a library's own files compile with: headers of layers above the
# library, or of libraries it does not link, must not be found; those below it must be.
set(TESS_LAYER_CASES ${CMAKE_CURRENT_BINARY_DIR}/layers)

function(tess_layer_case lib header expect)
  string(MAKE_C_IDENTIFIER "${header}" id)
  set(src ${TESS_LAYER_CASES}/${lib}/${id}.cpp)
  file(WRITE ${src} "#include ${header}\n")
  add_test(NAME layers.${lib}.${expect}.${id}
           COMMAND ${CMAKE_CXX_COMPILER} @${TESS_LAYER_CASES}/${lib}.flags -fsyntax-only ${src})
  set_tests_properties(layers.${lib}.${expect}.${id} PROPERTIES ENVIRONMENT LC_ALL=C)
  if(expect STREQUAL "refused")
    # Refused for this header itself, not for one it includes.
    string(REGEX REPLACE "^[<\"](.*)[>\"]$" "\\1" name "${header}")
    string(REGEX REPLACE "([.+])" "\\\\\\1" name "${name}")
    set_tests_properties(layers.${lib}.${expect}.${id} PROPERTIES
      PASS_REGULAR_EXPRESSION "${id}\\.cpp:1:10: fatal error: ${name}: No such file or directory")
  endif()
endfunction()

function(tess_layer_flags lib)
  set(p "$<TARGET_PROPERTY:${lib},INCLUDE_DIRECTORIES>")
  set(d "$<TARGET_PROPERTY:${lib},COMPILE_DEFINITIONS>")
  set(o "$<TARGET_PROPERTY:${lib},COMPILE_OPTIONS>")
  file(GENERATE OUTPUT ${TESS_LAYER_CASES}/${lib}.flags CONTENT
"-std=c++20 -fPIC
$<$<BOOL:${p}>:-I$<JOIN:${p},\n-I>>
$<$<BOOL:${d}>:-D$<JOIN:${d},\n-D>>
$<JOIN:${o},\n>
")
endfunction()

# A header of each subsystem's logic, for the cases across subsystems.
foreach(sub IN LISTS TESS_SUBSYSTEMS)
  file(GLOB h RELATIVE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/${sub}/*.h)
  list(GET h 0 TESS_LAYER_HEADER_${sub})
endforeach()

# Above every logic library: widgets and drawing, the kit, the shell, the report drawing.
set(above <QtWidgets/QWidget> <QWidget> <QtGui/QPainter> "\"ui/screen.h\"" "\"shell/session.h\""
          "\"platform/report/render.h\"")
foreach(lib tess_store tess_sheet tess_os tess_reportmodel ${TESS_LOGIC_LIBS})
  tess_layer_flags(${lib})
  foreach(header IN LISTS above)
    tess_layer_case(${lib} "${header}" refused)
  endforeach()
  tess_layer_case(${lib} "<QtCore/QString>" found)
  tess_layer_case(${lib} "\"store/table.h\"" found)
endforeach()
tess_layer_case(tess_store "\"platform/report/report.h\"" refused)
foreach(lib tess_reportmodel ${TESS_LOGIC_LIBS})
  tess_layer_case(${lib} "\"platform/report/report.h\"" found)
endforeach()

# A subsystem's logic reaches the earlier subsystem's logic, not the later one's, nor the
# screens of its own subsystem.
set(last)
foreach(sub IN LISTS TESS_SUBSYSTEMS)
  if(last)
    tess_layer_case(tess_${sub} "\"${TESS_LAYER_HEADER_${last}}\"" found)
    tess_layer_case(tess_${last} "\"${TESS_LAYER_HEADER_${sub}}\"" refused)
  endif()
  file(GLOB h RELATIVE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/${sub}/screens/*.h)
  if(h)
    list(GET h 0 h)
    tess_layer_case(tess_${sub} "\"${h}\"" refused)
  endif()
  set(last ${sub})
endforeach()
tess_layer_case(tess_maintenance "\"demo/demo.h\"" refused)
tess_layer_case(tess_demo "\"demo/screens/demooffer.h\"" refused)

# Above the logic: the kit and the shell reach no subsystem and not the demo data set (its
# first-start offer is registered from above); a subsystem's screens reach their own logic and
# the earlier subsystems', not the later ones'.
tess_layer_flags(tess_ui)
tess_layer_flags(tess_shell)
tess_layer_case(tess_ui "\"shell/session.h\"" refused)
foreach(lib tess_ui tess_shell)
  tess_layer_case(${lib} "\"${TESS_LAYER_HEADER_master}\"" refused)
  tess_layer_case(${lib} "\"demo/demo.h\"" refused)
endforeach()
set(last)
foreach(sub IN LISTS TESS_SUBSYSTEMS)
  if(TARGET tess_${sub}_screens)
    get_target_property(kind tess_${sub}_screens TYPE)
    if(kind STREQUAL "STATIC_LIBRARY")
      tess_layer_flags(tess_${sub}_screens)
      tess_layer_case(tess_${sub}_screens "\"${TESS_LAYER_HEADER_${sub}}\"" found)
      tess_layer_case(tess_${sub}_screens "\"demo/demo.h\"" refused)
      if(last)
        tess_layer_case(tess_${last}_screens "\"${TESS_LAYER_HEADER_${sub}}\"" refused)
      endif()
      set(last ${sub})
    endif()
  endif()
endforeach()
