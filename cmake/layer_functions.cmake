# The functions that cmake/layers.cmake is written in, and the building of
# one library per layer from it.

# tarnic_layer(NAME [FOLDERS folder...] [FILES path...]): the next layer up.
function(tarnic_layer name)
  cmake_parse_arguments(L "" "" "FOLDERS;FILES" ${ARGN})
  set_property(GLOBAL APPEND PROPERTY TARNIC_LAYERS ${name})
  set_property(GLOBAL PROPERTY TARNIC_UNIT_${name}_FOLDERS ${L_FOLDERS})
  set_property(GLOBAL PROPERTY TARNIC_UNIT_${name}_FILES ${L_FILES})
endfunction()

# tarnic_subsystem(NAME [FOLDERS folder...] [FILES path...] [USES subsystem...]):
# one library of the subsystems layer.
function(tarnic_subsystem name)
  cmake_parse_arguments(L "" "" "FOLDERS;FILES;USES" ${ARGN})
  set_property(GLOBAL APPEND PROPERTY TARNIC_SUBSYSTEMS ${name})
  set_property(GLOBAL PROPERTY TARNIC_UNIT_${name}_FOLDERS ${L_FOLDERS})
  set_property(GLOBAL PROPERTY TARNIC_UNIT_${name}_FILES ${L_FILES})
  set_property(GLOBAL PROPERTY TARNIC_UNIT_${name}_USES ${L_USES})
endfunction()

# The unit (layer or subsystem) that a file under src/ belongs to.
function(tarnic_unit_of rel out)
  get_property(layers GLOBAL PROPERTY TARNIC_LAYERS)
  get_property(subsystems GLOBAL PROPERTY TARNIC_SUBSYSTEMS)
  string(REGEX REPLACE "\\.[^./]*$" "" stem "${rel}")
  get_filename_component(folder "${rel}" DIRECTORY)
  foreach(unit ${layers} ${subsystems})
    get_property(files GLOBAL PROPERTY TARNIC_UNIT_${unit}_FILES)
    if("${rel}" IN_LIST files OR "${stem}" IN_LIST files)
      set(${out} ${unit} PARENT_SCOPE)
      return()
    endif()
  endforeach()
  foreach(unit ${layers} ${subsystems})
    get_property(folders GLOBAL PROPERTY TARNIC_UNIT_${unit}_FOLDERS)
    if("${folder}" IN_LIST folders)
      set(${out} ${unit} PARENT_SCOPE)
      return()
    endif()
  endforeach()
  message(FATAL_ERROR "src/${rel} is in no layer: add its folder to cmake/layers.cmake")
endfunction()

# One static library tarnic_NAME per layer and per subsystem that has
# sources; each links the nearest layer below it, a subsystem also the
# subsystems it uses, the top layer every subsystem. tarnic_core is the
# whole system.
function(tarnic_build_layers)
  get_property(layers GLOBAL PROPERTY TARNIC_LAYERS)
  get_property(subsystems GLOBAL PROPERTY TARNIC_SUBSYSTEMS)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS RELATIVE ${CMAKE_SOURCE_DIR}/src
       ${CMAKE_SOURCE_DIR}/src/*.cpp ${CMAKE_SOURCE_DIR}/src/*.h)
  list(REMOVE_ITEM sources startup/main.cpp)
  foreach(rel ${sources})
    tarnic_unit_of(${rel} unit)
    if(rel MATCHES "\\.cpp$")
      list(APPEND sources_${unit} ${CMAKE_SOURCE_DIR}/src/${rel})
    endif()
  endforeach()

  set(below "")
  foreach(layer ${layers})
    if(layer STREQUAL "subsystems")
      set(built "")
      foreach(sub ${subsystems})
        if(sources_${sub})
          add_library(tarnic_${sub} STATIC ${sources_${sub}})
          target_link_libraries(tarnic_${sub} PUBLIC ${below})
          list(APPEND built tarnic_${sub})
        endif()
      endforeach()
      foreach(sub ${subsystems})
        if(TARGET tarnic_${sub})
          get_property(uses GLOBAL PROPERTY TARNIC_UNIT_${sub}_USES)
          foreach(used ${uses})
            if(TARGET tarnic_${used})
              target_link_libraries(tarnic_${sub} PUBLIC tarnic_${used})
            endif()
          endforeach()
        endif()
      endforeach()
      if(built)
        set(below ${built} ${below})
      endif()
    elseif(sources_${layer})
      add_library(tarnic_${layer} STATIC ${sources_${layer}})
      if(below)
        target_link_libraries(tarnic_${layer} PUBLIC ${below})
      endif()
      set(below tarnic_${layer})
    endif()
  endforeach()
  add_library(tarnic_core INTERFACE)
  target_link_libraries(tarnic_core INTERFACE ${below})

  # Each library below the top, linked whole with only the layers below
  # it: a call into a higher layer is an undefined reference here.
  set(main ${CMAKE_BINARY_DIR}/layer_link_main.cpp)
  file(WRITE ${main} "int main() { return 0; }\n")
  foreach(layer ${layers} ${subsystems})
    if(TARGET tarnic_${layer} AND NOT layer STREQUAL "top")
      add_executable(layer_link_${layer} ${main})
      target_link_libraries(layer_link_${layer} PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,tarnic_${layer}>")
    endif()
  endforeach()

  # The probe that shows it: one object in the memory layer's place that
  # calls the error reporter of the base layer. Built only by its test.
  set(probe ${CMAKE_BINARY_DIR}/layer_link_probe.cpp)
  file(WRITE ${probe} "namespace tarnic { [[noreturn]] void raise_error(int number); }\n"
                      "void layer_link_probe() { tarnic::raise_error(0); }\n")
  add_library(layer_probe STATIC EXCLUDE_FROM_ALL ${probe})
  target_link_libraries(layer_probe PUBLIC tarnic_memory)
  add_executable(layer_link_probe EXCLUDE_FROM_ALL ${main})
  target_link_libraries(layer_link_probe PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,layer_probe>")
endfunction()
