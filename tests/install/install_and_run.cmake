# Installs the build into a prefix of its own, then runs the installed veltrana-cli from a folder
# that is neither the repository nor the prefix, on a copy of the demo whose job names no tools:
# the converter must be the installed veltrana-dsftool beside the program, 7-Zip the one on the
# PATH.
#   cmake -DBUILD_DIR=... -DSOURCE_DIR=... -DWORK_DIR=... -DGUI=ON|OFF -P install_and_run.cmake
foreach(var BUILD_DIR SOURCE_DIR WORK_DIR)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "${var} is not set")
  endif()
endforeach()

file(REMOVE_RECURSE "${WORK_DIR}")
set(prefix "${WORK_DIR}/prefix")
set(run "${WORK_DIR}/elsewhere")
file(MAKE_DIRECTORY "${run}")

execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${prefix}"
                RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install failed (${status}):\n${output}")
endif()

set(expected bin/veltrana-cli bin/veltrana-dsftool share/doc/veltrana/README.md)
if(GUI)
  list(APPEND expected bin/veltrana share/applications/veltrana.desktop
       share/icons/hicolor/scalable/apps/veltrana.svg)
endif()
foreach(file IN LISTS expected)
  if(NOT EXISTS "${prefix}/${file}")
    message(FATAL_ERROR "not installed: ${file}\n${output}")
  endif()
endforeach()
message(STATUS "installed: ${expected}")

# The demo's X-Plane folder without a package a demo run may have left in the source tree.
file(COPY "${SOURCE_DIR}/examples/demo/X-Plane 11" DESTINATION "${WORK_DIR}")
file(REMOVE_RECURSE "${WORK_DIR}/X-Plane 11/Custom Scenery/VeltranaDemo")
file(READ "${SOURCE_DIR}/examples/demo/demo-job.txt" job)
string(REGEX REPLACE "Xplane = [^\r\n]*" "Xplane = ${WORK_DIR}/X-Plane 11" job "${job}")
string(REGEX REPLACE "DSFTool = [^\r\n]*" "DSFTool =" job "${job}")
string(REGEX REPLACE "7zip = [^\r\n]*" "7zip =" job "${job}")
file(WRITE "${run}/job.txt" "${job}")

function(run_cli out)
  execute_process(COMMAND "${prefix}/bin/veltrana-cli" --no-scenery-packs ${ARGN}
                  WORKING_DIRECTORY "${run}" RESULT_VARIABLE status OUTPUT_VARIABLE log
                  ERROR_VARIABLE log)
  message(STATUS "veltrana-cli ${ARGN} (status ${status}):\n${log}")
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "the installed veltrana-cli ${ARGN} exited with ${status}")
  endif()
  set(${out} "${log}" PARENT_SCOPE)
endfunction()

function(expect_in log text)
  string(FIND "${log}" "${text}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "expected in the log: ${text}")
  endif()
endfunction()

file(REAL_PATH "${prefix}/bin/veltrana-dsftool" converter)
run_cli(log prepare job.txt)
expect_in("${log}"
          "The DSF converter path is empty: taking this program's own veltrana-dsftool, ${converter}")
expect_in("${log}" "The 7-Zip path is empty: taking 7z")

find_program(SEVEN_ZIP NAMES 7zz 7z 7za)
if(NOT SEVEN_ZIP)
  message(STATUS "no 7-Zip on the PATH: the demo is prepared but not generated")
  return()
endif()
run_cli(log generate job.txt)
expect_in("${log}" "The DSF converter is veltrana-dsftool: its conversions run inside this program")
set(dsf "${WORK_DIR}/X-Plane 11/Custom Scenery/VeltranaDemo/Earth nav data/+30-090/+33-089.dsf")
if(NOT EXISTS "${dsf}")
  message(FATAL_ERROR "the installed program wrote no DSF at ${dsf}")
endif()
if(EXISTS "${run}/vltpaths.dat")
  message(FATAL_ERROR "a run wrote vltpaths.dat")
endif()
