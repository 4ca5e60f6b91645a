# Compiles every script under SCRIPT_DIR with `SQ -c` into OUT (as <folder>_<name>.cnut), the seeds of
# fuzz_sq_readclosure, then touches STAMP. A script that does not compile (the suite has scripts of compile
# errors) is named and left out.
file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${OUT})
file(GLOB_RECURSE scripts ${SCRIPT_DIR}/*.nut)
foreach(script ${scripts})
  get_filename_component(name ${script} NAME_WE)
  get_filename_component(folder ${script} DIRECTORY)
  get_filename_component(folder ${folder} NAME)
  set(compiled ${OUT}/${folder}_${name}.cnut)
  execute_process(COMMAND ${SQ} -c -o ${compiled} ${script} RESULT_VARIABLE rc OUTPUT_QUIET ERROR_QUIET)
  if(NOT rc EQUAL 0)
    file(REMOVE ${compiled})
    message(STATUS "fuzz_sq_readclosure seed left out: ${folder}/${name}.nut does not compile")
  endif()
endforeach()
file(TOUCH ${STAMP})
