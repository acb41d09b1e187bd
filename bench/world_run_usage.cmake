# world_run's arguments: the usage or a missing map file ends with exit 2 and
# a line saying so, never with an uncaught error.
function(expect args code pattern)
  execute_process(COMMAND ${BIN} ${args} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc STREQUAL "${code}")
    message(FATAL_ERROR "world_run ${args}: exit ${rc}, expected ${code}\n${out}${err}")
  endif()
  if(NOT "${out}${err}" MATCHES "${pattern}")
    message(FATAL_ERROR "world_run ${args}: no line matching '${pattern}' in\n${out}${err}")
  endif()
endfunction()
expect("--help" 2 "usage: world_run \\[MAP.mbd\\]")
expect("/nonexistent/none.mbd" 2 "no map file /nonexistent/none.mbd")
expect("a;b" 2 "usage: world_run")
