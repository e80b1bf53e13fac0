# tv_check_no_link(FORBIDDEN TARGETS...): configuring fails when any of TARGETS reaches
# FORBIDDEN through its link libraries, naming the whole chain, e.g.
#   tickervue-util -> tv_util -> tv_tui
#
# We walk CMake's own link graph rather than the generated link lines: every dependency of
# ours is declared with target_link_libraries, so LINK_LIBRARIES (what a target links
# itself) and INTERFACE_LINK_LIBRARIES (what it hands on, PRIVATE ones of static libraries
# wrapped in $<LINK_ONLY:...>) hold all of it, the check runs before anything is built, in
# every generator and build type, and it can say by which chain the library came in. It must
# run once every target is defined: the top-level CMakeLists.txt calls it last. Entries that
# are no target (system libraries, flags) cannot lead to one of ours and are passed over.
function(tv_check_no_link forbidden)
  foreach(start IN LISTS ARGN)
    if(NOT TARGET ${start})
      continue()  # a subsystem not written yet
    endif()
    # Breadth first, remembering who brought each target in, so the chain can be told.
    set(queue ${start})
    set(seen ${start})
    set(parents "-")
    set(found FALSE)
    while(queue AND NOT found)
      list(POP_FRONT queue current)
      set(links)
      get_target_property(type ${current} TYPE)
      if(NOT type STREQUAL "INTERFACE_LIBRARY")
        get_target_property(own ${current} LINK_LIBRARIES)
        if(own)
          list(APPEND links ${own})
        endif()
      endif()
      get_target_property(handed ${current} INTERFACE_LINK_LIBRARIES)
      if(handed)
        list(APPEND links ${handed})
      endif()
      foreach(link IN LISTS links)
        string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" link "${link}")
        if(NOT TARGET "${link}")
          continue()
        endif()
        get_target_property(aliased ${link} ALIASED_TARGET)
        if(aliased)
          set(link ${aliased})
        endif()
        list(FIND seen ${link} known)
        if(NOT known EQUAL -1)
          continue()
        endif()
        list(APPEND seen ${link})
        list(APPEND parents ${current})
        if(link STREQUAL forbidden)
          set(chain ${link})
          set(step ${current})
          while(NOT step STREQUAL "-")
            list(PREPEND chain ${step})
            list(FIND seen ${step} at)
            list(GET parents ${at} step)
          endwhile()
          list(JOIN chain " -> " shown)
          # Every offender is named before configuring stops.
          message(SEND_ERROR "${start} must not link ${forbidden}, but does: ${shown}")
          set(found TRUE)
          break()
        endif()
        list(APPEND queue ${link})
      endforeach()
    endwhile()
  endforeach()
endfunction()
