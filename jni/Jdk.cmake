# The installed JDK for the native-method libraries and their tests: the JNI
# headers, the VM library that a test program hosts, and javac for the Java
# side of the tests. The JDK is the one whose javac is found (JAVA_HOME first).
# Included by each library directory: the variables are set in its own scope.

find_package(Java 17 REQUIRED COMPONENTS Development)
get_filename_component(_tw_javac "${Java_JAVAC_EXECUTABLE}" REALPATH)
get_filename_component(TW_JDK_HOME "${_tw_javac}" DIRECTORY)
get_filename_component(TW_JDK_HOME "${TW_JDK_HOME}" DIRECTORY)
set(TW_JNI_INCLUDE_DIRS ${TW_JDK_HOME}/include ${TW_JDK_HOME}/include/linux)
set(TW_JVM_LIBRARY ${TW_JDK_HOME}/lib/server/libjvm.so)
if(NOT EXISTS ${TW_JDK_HOME}/include/jni.h OR NOT EXISTS ${TW_JVM_LIBRARY})
  message(FATAL_ERROR "the JDK at ${TW_JDK_HOME} has no JNI headers or no lib/server/libjvm.so")
endif()

# tw_add_java_classes(<target> OUTPUT <dir> SOURCES <files...>): compiles the
# sources with javac into <dir> as part of the build.
function(tw_add_java_classes target)
  cmake_parse_arguments(J "" "OUTPUT" "SOURCES" ${ARGN})
  set(stamp ${CMAKE_CURRENT_BINARY_DIR}/${target}.stamp)
  add_custom_command(OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${J_OUTPUT}
    COMMAND ${Java_JAVAC_EXECUTABLE} -nowarn -encoding UTF-8 -d ${J_OUTPUT} ${J_SOURCES}
    COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
    DEPENDS ${J_SOURCES}
    COMMENT "javac ${target}"
    VERBATIM)
  add_custom_target(${target} DEPENDS ${stamp})
endfunction()
